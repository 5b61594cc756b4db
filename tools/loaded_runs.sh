#!/usr/bin/env bash
# The tests on a real X server and on Wayland (ctest label xvfb), run again
# and again on a loaded machine, to show that none of them fails by load:
#
#   bash tools/loaded_runs.sh [--runs N] [--cores LIST] [--preset NAME]
#
# On the processors LIST (taskset's form, default 0,1) one busy loop per
# processor runs the whole time beside the tests, which run with as many
# jobs as there are processors. Stops at the first run that fails and prints
# its failures; exits 0 when all N runs (default 20) passed. Each run's time
# and the load average are printed, and how many clicks weston did not
# deliver and the tests made again. NAME is a test preset (default normal,
# or sanitizers), whose build tree and environment the tests run with.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=20
cores=0,1
preset=normal
while [[ $# -gt 0 ]]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --preset) preset=$2; shift 2 ;;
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
echo "$processors busy loops on processors $cores; $runs runs of ctest --preset $preset -L xvfb -j$processors"
start_all=$SECONDS
for ((run = 1; run <= runs; ++run)); do
  start=$SECONDS
  log=$(mktemp /tmp/loaded-run.XXXXXX)
  # -V keeps every test's output, where the weston tests say which clicks
  # they made again.
  if taskset -c "$cores" ctest --preset "$preset" -V -L xvfb -j"$processors" >"$log" 2>&1; then
    clicks=$(grep -c 'to no window of the program' "$log" || true)
    echo "run $run passed in $((SECONDS - start)) s (load average $(cut -d' ' -f1-3 /proc/loadavg));" \
      "clicks made again: $clicks"
    rm -f "$log"
  else
    echo "run $run FAILED after $((SECONDS - start)) s; its failures:"
    sed -n '/The following tests FAILED/,$p' "$log"
    echo "(the whole output: $log)"
    exit 1
  fi
done
echo "all $runs runs passed in $((SECONDS - start_all)) s"
