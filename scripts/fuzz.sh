#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, address and undefined-behaviour
# sanitizers) in build-fuzz/ and runs each on its corpus for a while.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     (default: 7 s, all targets)
#   PORVALO_FUZZ_RUNS=N scripts/fuzz.sh SECONDS ...       (stop a target after N executions)
#
# The seed corpora live in fuzz/corpus/<target>/; what a run finds besides
# them goes to build-fuzz/corpus/<target>/ and crashes to build-fuzz/crashes/.
# Prints, per target, the executions, the executions per second and the
# crashes; ends non-zero when any target crashed.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
porvalo_install_packages
seconds=${1:-7}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(queue_reader settings_reader decrypt command_channel
                                     server_commands server_data web_request communicator)

build="$PORVALO_ROOT/build-fuzz"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$PORVALO_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPORVALO_FUZZ=ON -DPORVALO_SANITIZE=ON -DPORVALO_BUILD_TESTS=OFF -DPORVALO_BUILD_BENCH=OFF
fi
cmake --build "$build" -j2 --target fuzz_all

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/crashes"
status=0
printf '%-16s %14s %10s %8s\n' target executions exec/s crashes
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  mkdir -p "$work" "$build/crashes/$target"
  log="$build/fuzz_$target.log"
  set +e
  "$build/fuzz/fuzz_$target" "$work" "$PORVALO_ROOT/fuzz/corpus/$target" \
    -max_total_time="$seconds" ${PORVALO_FUZZ_RUNS:+-runs=$PORVALO_FUZZ_RUNS} -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/crashes/$target/" -print_final_stats=1 > "$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  crashes=$(find "$build/crashes/$target" -type f | wc -l)
  printf '%-16s %14s %10s %8s\n' "$target" "${runs:-?}" "${speed:-?}" "$crashes"
  if [ "$rc" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    status=1
    grep -E 'ERROR|SUMMARY|runtime error|deadly signal|Test unit written' "$log" | head -5 || true
  fi
done
exit $status
