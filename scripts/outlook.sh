#!/usr/bin/env bash
# The simulated Outlook with Olvandin, the Porvalo add-in:
#   scripts/outlook.sh [--demo] [outlook-host options...]
# Builds the release build, registers the add-in (and the safe mail item
# library it works through) for the current user with regsvr, and starts the
# simulated Outlook; options such as --outlook-version 11.0 or --compose go to
# the host.
# --demo runs as a fresh user in a temporary folder, with the local reference
# server, the demo account and Kestrun, so that a message sent with files is
# really uploaded; all of it stops when Outlook closes.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
porvalo_install_packages
porvalo_build "$PORVALO_ROOT/build" -DCMAKE_BUILD_TYPE=Release -DPORVALO_BUILD_TESTS=OFF
bin="$PORVALO_ROOT/build"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

if [ "${1:-}" = "--demo" ]; then
  shift
  work=$(mktemp -d "${TMPDIR:-/tmp}/porvalo-outlook.XXXXXX")
  porvalo_private_home "$work"
  porvalo_reference_server "$work" 10737418240
  "$bin/agent/porvalo-send" --account demo@porvalo.test demo >/dev/null
  # Already running, so the add-in finds it instead of starting one.
  "$bin/agent/Kestrun" -o & pids+=($!)
  echo "Demo user in $work; the server stores what it receives in $work/storage"
fi

"$bin/platform/outlook/regsvr" "$bin/hosts/outlook/libSafeMailLib.so" "$bin/outlook_addin/libOlvandin.so"
"$bin/hosts/outlook/outlook-host" "$@"
