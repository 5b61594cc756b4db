#!/usr/bin/env bash
# Sets up and runs the whole test suite headless, in stages: the format check;
# the check of the layers (tools/check_layers.sh); a normal build; one with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the test that made it;
# and the fuzz targets, built with clang and run briefly on their corpora.
# Every stage runs even when an earlier one fails; the summary at the end says
# how each went and how long it took, and the exit code is non-zero when any
# failed. The builds are the presets of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh tests

jobs=${BRIGHTNESS_JOBS:-$(nproc)}
summary=()
failed=0

stage() {
  local name=$1
  shift
  echo
  echo "== $name"
  local start=$SECONDS status=0
  "$@" || status=$?
  local took=$((SECONDS - start))
  local line
  line=$(printf '%-18s %s  %dm%02ds' "$name" "$([[ $status -eq 0 ]] && echo passed || echo FAILED)" \
         $((took / 60)) $((took % 60)))
  summary+=("$line")
  ((status == 0)) || failed=1
}

build_and_test() {
  bash tools/build.sh "$1" || return
  ctest --preset "$1" -j"$jobs"
}

stage "Format" bash tools/check_format.sh
stage "Layers" bash tools/check_layers.sh
stage "Normal build" build_and_test normal
stage "Sanitizer build" build_and_test sanitizers
stage "Fuzz build" build_and_test fuzz

echo
echo "== Summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
