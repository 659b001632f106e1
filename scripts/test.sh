#!/usr/bin/env bash
# Builds the client with the address and undefined-behaviour sanitizers and runs
# every test. Usage: scripts/test.sh [extra ctest arguments]
set -euo pipefail
source "$(dirname "$0")/setup.sh"
porvalo_install_packages
porvalo_runtime_dir
porvalo_build "$PORVALO_ROOT/build-test" -DCMAKE_BUILD_TYPE=Debug -DPORVALO_SANITIZE=ON

export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PORVALO_ROOT/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$PORVALO_ROOT/build-test"
ctest -j2 --output-on-failure --timeout 300 "$@"
