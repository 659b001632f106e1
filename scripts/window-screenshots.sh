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
#   oe-message.png a message window of the simulated Outlook Express with
#                  Tessick's Porvalo button
#   oe-chooser.png the chooser that button opens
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
# Tessick and the simulated Outlook Express: a message being written, the
# Porvalo button clicked. (The sent message with its link block needs files
# chosen in the chooser; the offscreen grabs below show it as oe_sent.png.)
scene outlook-express 10737418240
"$bin/agent/porvalo-send" --account demo@porvalo.test demo >/dev/null
"$bin/oe_plugin/Tessick" & pids+=($!)
mkfifo "$work/oe-commands"
"$bin/hosts/outlook_express/OutlookExpress" --driven < "$work/oe-commands" > "$work/oe-events" & pids+=($!)
exec 7> "$work/oe-commands"
for _ in $(seq 100); do grep -q '"caption":"Porvalo attachments"' "$work/oe-events" && break; sleep 0.1; done
echo '{"cmd":"new"}' >&7
for _ in $(seq 50); do grep -q '"reply":"new"' "$work/oe-events" && break; sleep 0.1; done
oe_window=$(sed -n 's/.*"reply":"new","window":\([0-9]*\).*/\1/p' "$work/oe-events" | head -n1)
echo "{\"cmd\":\"set\",\"window\":$oe_window,\"to\":\"friend@example.com\",\"subject\":\"Holiday pictures\",\"body\":\"<p>Hello,</p><p>here are the pictures from our holiday.</p>\"}" >&7
shoot oe-message.png 2
echo "{\"cmd\":\"click\",\"window\":$oe_window}" >&7
shoot oe-chooser.png 2
exec 7>&-

# The offscreen grabs of the widget tests, About among them.
if [ -d "$PORVALO_ROOT/build-test/tests" ]; then
  mkdir -p "$out/offscreen"
  (cd "$PORVALO_ROOT/build-test" && PORVALO_SCREENSHOT_DIR="$out/offscreen" QT_QPA_PLATFORM=offscreen \
    ctest -R 'AccountWindowLooks|Renders' >/dev/null 2>&1) && echo "saved $out/offscreen/*.png" || true
fi

# Olvandin in the simulated Outlook:
#   outlook-host.png  the simulated Outlook with the add-in loaded and a new message with the Porvalo bar
# and, from the widget tests: outlook-message.png (the bar's caption after two
# files were chosen), outlook-sent-items.png and outlook-sent-message.png (the
# sent message opened again, the link block before the user's text).
scene outlook 10737418240
"$bin/platform/outlook/regsvr" "$bin/hosts/outlook/libSafeMailLib.so" "$bin/outlook_addin/libOlvandin.so" >/dev/null
"$bin/hosts/outlook/outlook-host" --compose --sent-items "$work/outlook/sent" & outlook_pid=$!
pids+=("$outlook_pid")
shoot outlook-host.png 3
kill "$outlook_pid" 2>/dev/null || true
if [ -x "$PORVALO_ROOT/build-test/tests/outlook_e2e_tests" ]; then
  mkdir -p "$out/offscreen"
  PORVALO_SCREENSHOT_DIR="$out/offscreen" QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
    "$PORVALO_ROOT/build-test/tests/outlook_e2e_tests" --gtest_filter='*OutlookWindowsLook*' >/dev/null 2>&1 \
    && echo "saved $out/offscreen/outlook-*.png" || true
fi
