#!/usr/bin/env bash
# For a person to look at: runs Kestrun on a virtual X display with a tray
# host against the reference server, in situations that bring up its windows,
# and saves a screenshot of the screen in each:
#   progress.png   an upload in progress (the server holds it half way), with the tray icon
#   settings.png   a first start without an account
#   updater.png    a newer client offered by the update check
#   datalimit.png  an e-mail larger than the account may still send
#   outbox-sentitems.png  the outbox on the account's sent-items page of the
#                  reference server, in the embedded browser, while three
#                  e-mails wait (the first of them held half way)
#   outbox-queue.png      the outbox's list of those three e-mails (the
#                  embedded-browser test's grab on its own virtual display)
# The same windows, grabbed offscreen by the widget tests, are saved too
# (about.png among them), with the compose window and the attachment chooser:
#   offscreen/compose.png                    three files attached, the list shown
#   offscreen/compose-invalid-address.png    Send with an address the check refuses
#   offscreen/chooser.png                    the chooser with the password area open
# Usage: scripts/window-screenshots.sh [OUTPUT_DIR]
set -euo pipefail
source "$(dirname "$0")/setup.sh"
porvalo_install_packages
porvalo_build "$PORVALO_ROOT/build" -DCMAKE_BUILD_TYPE=Release -DPORVALO_BUILD_TESTS=OFF

out=$(realpath -m "${1:-screenshots}")
mkdir -p "$out"
bin="$PORVALO_ROOT/build"
work=$(mktemp -d "${TMPDIR:-/tmp}/porvalo-windows.XXXXXX")
unset QT_QPA_PLATFORM
export PORVALO_UNATTENDED=1
# The outbox's embedded browser (Qt WebEngine) does not run as root without it.
export QTWEBENGINE_DISABLE_SANDBOX=1

pids=()
stop_agents() { [ -n "${XDG_RUNTIME_DIR:-}" ] && porvalo_stop_agent; return 0; }
cleanup() { stop_agents; for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

porvalo_desktop 1024x720

# scene NAME LIMIT_BYTES [server options...]: a fresh user, server and Kestrun.
scene() {
  local name=$1 limit=$2; shift 2
  stop_agents
  porvalo_private_home "$work/$name"
  porvalo_reference_server "$work/$name" "$limit" "$@"
}
queue_video() {
  head -c 200000000 /dev/zero > "$XDG_DATA_HOME/../files/video.mov"
  "$bin/agent/porvalo-send" --to friend@example.com --subject "Holiday video" "$XDG_DATA_HOME/../files/video.mov" >/dev/null
}
shoot() { sleep "$2"; import -window root "$out/$1"; echo "saved $out/$1"; }

scene progress 10737418240 --stall-after-bytes 60000000
"$bin/agent/porvalo-send" --account demo@porvalo.test demo >/dev/null
queue_video
shoot progress.png 3

scene settings 10737418240
"$bin/agent/Kestrun" -o & pids+=($!)
shoot settings.png 2

scene updater 10737418240 --latest-version 9.9.9
"$bin/agent/porvalo-send" --account demo@porvalo.test demo >/dev/null
"$bin/agent/Kestrun" -o & pids+=($!)
shoot updater.png 2

scene datalimit 1000
"$bin/agent/porvalo-send" --account demo@porvalo.test demo >/dev/null
queue_video
shoot datalimit.png 3

# The outbox: one e-mail already sent (so the sent items list it), then three
# queued on a server that holds the first upload half way.
stop_agents
porvalo_private_home "$work/outbox"
porvalo_reference_server "$work/outbox" 10737418240
"$bin/agent/porvalo-send" --account demo@porvalo.test demo >/dev/null
head -c 3000000 /dev/urandom > "$XDG_DATA_HOME/../files/Holiday pictures.zip"
"$bin/agent/porvalo-send" --to bob@example.com --to carol@example.com --subject "Holiday pictures" \
  "$XDG_DATA_HOME/../files/Holiday pictures.zip" >/dev/null
for _ in $(seq 100); do [ -n "$(ls "$work/outbox/storage/done" 2>/dev/null)" ] && break; sleep 0.2; done
stop_agents
kill "${pids[-1]}" 2>/dev/null || true
porvalo_reference_server "$work/outbox" 10737418240 --stall-after-bytes 1000000
head -c 5000000 /dev/urandom > "$XDG_DATA_HOME/../files/Quarterly report.pdf"
head -c 2000000 /dev/urandom > "$XDG_DATA_HOME/../files/Site plan.dwg"
head -c 1000000 /dev/urandom > "$XDG_DATA_HOME/../files/Minutes.docx"
"$bin/agent/porvalo-send" --to anna@example.com --subject "Quarterly report" "$XDG_DATA_HOME/../files/Quarterly report.pdf" >/dev/null
"$bin/agent/porvalo-send" --to site@example.com --to office@example.com --subject "Site plan, revision 3" "$XDG_DATA_HOME/../files/Site plan.dwg" >/dev/null
"$bin/agent/porvalo-send" --to board@example.com --subject "Minutes of the meeting" "$XDG_DATA_HOME/../files/Minutes.docx" >/dev/null
sleep 2
"$bin/agent/Kestrun" & pids+=($!)
shoot outbox-sentitems.png 6

if [ -d "$PORVALO_ROOT/build-test/tests" ]; then
  (cd "$PORVALO_ROOT/build-test" && PORVALO_SCREENSHOT_DIR="$out" QTWEBENGINE_DISABLE_SANDBOX=1 \
    ctest -R OutboxWebEngine >/dev/null 2>&1) && echo "saved $out/outbox-queue.png" || true
fi

# The offscreen grabs of the widget tests, About among them.
if [ -d "$PORVALO_ROOT/build-test/tests" ]; then
  mkdir -p "$out/offscreen"
  (cd "$PORVALO_ROOT/build-test" && PORVALO_SCREENSHOT_DIR="$out/offscreen" QT_QPA_PLATFORM=offscreen \
    ctest -R 'AccountWindowLooks|Renders' >/dev/null 2>&1) && echo "saved $out/offscreen/*.png" || true
fi
