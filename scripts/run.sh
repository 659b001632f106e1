#!/usr/bin/env bash
# The main job: builds the client and the reference transfer server, starts the
# server on 127.0.0.1 with a demo account, stores that account for the client,
# queues a sample e-mail with a file and lets Kestrun upload it.
#
# Everything lives in a private demo folder (PORVALO_DEMO_DIR, default a new
# temporary folder), so the user's own settings and queue are not touched.
# Usage: scripts/run.sh [--keep]   (--keep leaves server and agent running)
set -euo pipefail
source "$(dirname "$0")/setup.sh"
porvalo_install_packages
porvalo_build "$PORVALO_ROOT/build" -DCMAKE_BUILD_TYPE=Release -DPORVALO_BUILD_TESTS=OFF

keep=0
[ "${1:-}" = "--keep" ] && keep=1
demo=${PORVALO_DEMO_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/porvalo-demo.XXXXXX")}
porvalo_private_home "$demo"
# Kestrun is a desktop program; without a display it runs on Qt's offscreen platform.
[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && export QT_QPA_PLATFORM=offscreen
export PORVALO_UNATTENDED=1

bin="$PORVALO_ROOT/build"
pids=()
cleanup() {
  [ "$keep" = 1 ] && return
  porvalo_stop_agent
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
porvalo_reference_server "$demo" 10737418240 --log "$demo/server.log"
echo "Reference transfer server on $PORVALO_SERVER, web side on $PORVALO_WEB (storage: $demo/storage)"

"$bin/agent/porvalo-send" --account demo@porvalo.test demo
head -c 8388608 /dev/urandom > "$demo/files/holiday-photos.bin"
printf 'Quarterly figures\r\n' > "$demo/files/figures.csv"
# Queuing the e-mail starts Kestrun beside porvalo-send.
"$bin/agent/porvalo-send" --to friend@example.com --subject "Files from the demo" \
  --body 'Hello,\nhere are the files.' "$demo/files/holiday-photos.bin" "$demo/files/figures.csv" > "$demo/queued"
cat "$demo/queued"
id=$(sed -n 's/^queued //p' "$demo/queued")

for _ in $(seq 600); do [ -f "$demo/storage/done/$id/manifest.json" ] && break; sleep 0.1; done
if [ ! -f "$demo/storage/done/$id/manifest.json" ]; then
  echo "the e-mail did not arrive; see $demo/server.log and $bin/agent/temp/logs/"
  exit 1
fi
echo "Kestrun uploaded the e-mail. What the server received:"
cat "$demo/storage/done/$id/manifest.json"; echo
for f in holiday-photos.bin figures.csv; do
  cmp -s "$demo/files/$f" "$demo/storage/done/$id/$f" && echo "$f arrived intact" || { echo "$f differs"; exit 1; }
done
if [ "$keep" = 1 ]; then
  echo "Server and Kestrun keep running (demo folder: $demo)."
fi
