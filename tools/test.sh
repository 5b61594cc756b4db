#!/usr/bin/env bash
# Sets up and runs the whole test suite headless, in stages: the format check;
# the check of the layers (tools/check_layers.sh); a normal build; one with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the test that made it;
# the fuzz targets, built with clang and run briefly on their corpora; and a
# 64-bit ARM cross build of everything, Qt included, with the NEON kernels,
# whose whole suite runs under qemu-aarch64 (tools/emulated.sh), the tests on
# Xvfb and the Wayland compositors among them.
#
#   tools/test.sh [STAGE...]
#
# With no argument every stage runs; otherwise the stages named, by the keys
# that `tools/test.sh --list` prints, in the order of that list.
# Every stage runs even when an earlier one fails; the summary at the end says
# how each went and how long it took, and the exit code is non-zero when any
# failed. The builds are the presets of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."

build_and_test() {
  bash tools/build.sh "$1" || return
  local repeat=()
  # The sanitizer build's program is slow enough that on a loaded machine a
  # held sweep under weston, whose every drawing shows for 400 ms, can be
  # seen in one step fewer than its test asks for; there a test that fails
  # runs again, up to three runs in all, and fails the stage when every run
  # fails. Every other build's test runs once.
  if [[ $1 == sanitizers ]]; then repeat=(--repeat until-pass:3); fi
  ctest --preset "$1" -j"$jobs" "${repeat[@]}"
}
# The tests start arm64 programs of their own (the program under test, the
# fixture window): tools/emulated.sh runs them under the emulator too. On a
# kernel where it cannot (status 77) the tests are skipped, which fails the
# stage in CI (CI=true), where they must run.
build_and_test_emulated() {
  bash tools/build.sh "$1" || return
  local status=0
  bash tools/emulated.sh ctest --preset "$1" -j"$jobs" || status=$?
  if ((status == 77)); then
    echo "The ARM64 tests were not run; the build was made."
    [[ ${CI:-} != true ]] || return 1
    return 77
  fi
  return "$status"
}

# key, title and command of each stage, in the order they run.
stages=(
  "format|Format|bash tools/check_format.sh"
  "layers|Layers|bash tools/check_layers.sh"
  "normal|Normal build|build_and_test normal"
  "sanitizers|Sanitizer build|build_and_test sanitizers"
  "fuzz|Fuzz build|build_and_test fuzz"
  "arm64|ARM64 build under qemu|build_and_test_emulated arm64"
)

if [[ ${1:-} == --list ]]; then
  for s in "${stages[@]}"; do IFS='|' read -r key title _ <<<"$s"; printf '%-12s %s\n' "$key" "$title"; done
  exit 0
fi
chosen=("$@")
for key in "${chosen[@]}"; do
  if ! printf '%s\n' "${stages[@]}" | grep -q "^$key|"; then
    echo "tools/test.sh: no stage '$key'; the stages are:" >&2
    bash tools/test.sh --list >&2
    exit 2
  fi
done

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
  eval "$@" || status=$?
  local took=$((SECONDS - start))
  local line
  local result=FAILED
  ((status != 0)) || result=passed
  # 77: the stage could not run its tests on this machine, and said why.
  ((status != 77)) || result="tests skipped"
  line=$(printf '%-22s %s  %dm%02ds' "$name" "$result" $((took / 60)) $((took % 60)))
  summary+=("$line")
  ((status == 0 || status == 77)) || failed=1
}

start_all=$SECONDS
for s in "${stages[@]}"; do
  IFS='|' read -r key title command <<<"$s"
  if ((${#chosen[@]})) && ! printf '%s\n' "${chosen[@]}" | grep -qx "$key"; then continue; fi
  stage "$title" "$command"
done

echo
echo "== Summary"
printf '%s\n' "${summary[@]}"
took=$((SECONDS - start_all))
printf '%-22s %s  %dm%02ds\n' "All" "$( ((failed == 0)) && echo passed || echo FAILED)" \
  $((took / 60)) $((took % 60))
exit "$failed"
