#!/usr/bin/env bash
# The main job: builds everything and starts what the client has so far.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
porvalo_install_packages
porvalo_runtime_dir
porvalo_build "$PORVALO_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPORVALO_BUILD_TESTS=OFF
echo "Built into $PORVALO_ROOT/build"
