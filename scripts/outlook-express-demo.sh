#!/usr/bin/env bash
# For a person to try Tessick: the reference server with a demo account,
# Kestrun, Tessick and the simulated Outlook Express on your display, all in a
# private demo folder (your own settings and queue are not touched).
#
# In Outlook Express: Create Mail, fill in To and Subject, click "Porvalo
# attachments" and add files, then Send. The sent message (Sent Items, double
# click) starts with the download link while Kestrun uploads the files to the
# server. Close Outlook Express and let this script start it again: Tessick,
# still running, serves the new start too.
# Usage: scripts/outlook-express-demo.sh
set -euo pipefail
source "$(dirname "$0")/setup.sh"
porvalo_install_packages
porvalo_build "$PORVALO_ROOT/build" -DCMAKE_BUILD_TYPE=Release -DPORVALO_BUILD_TESTS=OFF
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "This demo needs a display (or run it under xvfb-run and look with a VNC viewer)."
  exit 1
fi

demo=${PORVALO_DEMO_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/porvalo-oe-demo.XXXXXX")}
porvalo_private_home "$demo"
bin="$PORVALO_ROOT/build"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

porvalo_reference_server "$demo" 10737418240 --log "$demo/server.log"
export PORVALO_POLL_MS=2000
"$bin/agent/porvalo-send" --account demo@porvalo.test demo
# Started here, so that it ends with the demo; Tessick finds it running.
"$bin/agent/Kestrun" -o & pids+=($!)
"$bin/oe_plugin/Tessick" & pids+=($!)
echo "Reference server on $PORVALO_SERVER; demo folder $demo"
echo "Tessick's log: $bin/oe_plugin/temp/logs/"

while true; do
  "$bin/hosts/outlook_express/OutlookExpress" || true
  echo "E-mails the server has received: $(ls "$demo/storage/done" 2>/dev/null | wc -l)"
  read -r -p "Start Outlook Express again? [Y/n] " again || break
  case "$again" in [nN]*) break ;; esac
done
