#!/usr/bin/env bash
# For a person to look at: runs Kestrun on a virtual X display, starts the
# tray host only afterwards (as a panel may at log-on), then queues an e-mail
# whose upload the reference server holds half way, and saves screenshots of
# the tray icon, with its balloon.
# Usage: scripts/tray-screenshot.sh [OUTPUT_DIR]   (default: ./screenshots)
set -euo pipefail
source "$(dirname "$0")/setup.sh"
porvalo_install_packages
porvalo_build "$PORVALO_ROOT/build" -DCMAKE_BUILD_TYPE=Release -DPORVALO_BUILD_TESTS=OFF

out=$(realpath -m "${1:-screenshots}")
mkdir -p "$out"
demo=$(mktemp -d "${TMPDIR:-/tmp}/porvalo-tray.XXXXXX")
porvalo_private_home "$demo"
export PORVALO_UNATTENDED=1
# The e-mail is queued while the agent idles: a short poll picks it up at once.
export PORVALO_POLL_MS=500
unset QT_QPA_PLATFORM
bin="$PORVALO_ROOT/build"

pids=()
cleanup() { porvalo_stop_agent; for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

porvalo_desktop 640x240 --no-tray

# The server stops reading part of the way in: the upload stays in progress.
porvalo_reference_server "$demo" 10737418240 --stall-after-bytes 20000000

"$bin/agent/porvalo-send" --account demo@porvalo.test demo >/dev/null
"$bin/agent/Kestrun" -o & pids+=($!)

shoot() { import -window root "$demo/screen.png" && convert "$demo/screen.png" -crop 320x110+320+0 +repage -scale 200% "$out/$1"; }
sleep 1.5
# The panel arrives after the agent, as it may at log-on: the icon must still show up in it.
porvalo_tray_host
sleep 3
shoot tray-late-panel.png

head -c 200000000 /dev/zero > "$demo/files/video.mov"
"$bin/agent/porvalo-send" --to friend@example.com --subject "Holiday video" "$demo/files/video.mov" >/dev/null
sleep 1.2
shoot tray-sending-balloon.png
# The balloon goes after two seconds; the icon keeps turning.
sleep 2.5
shoot tray-sending.png
echo "Saved $out/tray-late-panel.png, $out/tray-sending-balloon.png and $out/tray-sending.png"
