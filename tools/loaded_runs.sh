#!/usr/bin/env bash
# The tests on a real X server and on Wayland (ctest label xvfb), run again
# and again on a loaded machine, to show that none of them fails by load:
#
#   bash tools/loaded_runs.sh [--runs N] [--cores LIST] [--build DIR]
#
# On the processors LIST (taskset's form, default 0,1) one busy loop per
# processor runs the whole time beside the tests, which run with as many
# jobs as there are processors. Stops at the first run that fails and prints
# its failures; exits 0 when all N runs (default 20) passed. Each run's time
# and the load average are printed. DIR is a build tree (default build/, the
# normal preset's), with the environment the test presets give.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=20
cores=0,1
build=build
while [[ $# -gt 0 ]]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) sed -n '2,/^set -euo/s/^# \{0,1\}//p' "$0" | sed '$d' >&2; exit 2 ;;
  esac
done
processors=$(taskset -c "$cores" nproc)
loops=()
trap 'for p in "${loops[@]}"; do kill "$p" 2>/dev/null; done' EXIT
for ((i = 0; i < processors; ++i)); do
  taskset -c "$cores" bash -c 'while :; do :; done' &
  loops+=($!)
done
echo "$processors busy loops on processors $cores; $runs runs of ctest -L xvfb -j$processors in $build"
start_all=$SECONDS
for ((run = 1; run <= runs; ++run)); do
  start=$SECONDS
  log=$(mktemp /tmp/loaded-run.XXXXXX)
  if QT_QPA_PLATFORM=offscreen taskset -c "$cores" ctest --test-dir "$build" --output-on-failure \
    -L xvfb -j"$processors" >"$log" 2>&1; then
    echo "run $run passed in $((SECONDS - start)) s (load average $(cut -d' ' -f1-3 /proc/loadavg))"
    rm -f "$log"
  else
    echo "run $run FAILED after $((SECONDS - start)) s; its failures:"
    sed -n '/The following tests FAILED/,$p' "$log"
    echo "(the whole output: $log)"
    exit 1
  fi
done
echo "all $runs runs passed in $((SECONDS - start_all)) s"
