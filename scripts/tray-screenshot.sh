#!/usr/bin/env bash
# For a person to look at: runs Kestrun on a virtual X display with a tray
# host, queues an e-mail whose upload the reference server holds half way,
# and saves screenshots of the tray icon with its balloon.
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
unset QT_QPA_PLATFORM
bin="$PORVALO_ROOT/build"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; pkill -f "^$bin/agent/Kestrun" 2>/dev/null || true; }
trap cleanup EXIT

porvalo_desktop 640x240

# The server stops reading part of the way in: the upload stays in progress.
porvalo_reference_server "$demo" 10737418240 --stall-after-bytes 20000000

"$bin/agent/porvalo-send" --account demo@porvalo.test demo >/dev/null
head -c 200000000 /dev/zero > "$demo/files/video.mov"
"$bin/agent/porvalo-send" --to friend@example.com --subject "Holiday video" "$demo/files/video.mov" >/dev/null

shoot() { import -window root "$demo/screen.png" && convert "$demo/screen.png" -crop 320x110+320+0 +repage -scale 200% "$out/$1"; }
sleep 1.2
shoot tray-sending-balloon.png
# The balloon goes after two seconds; the icon keeps turning.
sleep 2.5
shoot tray-sending.png
echo "Saved $out/tray-sending-balloon.png and $out/tray-sending.png"
