#!/usr/bin/env bash
# Configures (when needed) and builds one preset of CMakePresets.json:
#   tools/build.sh PRESET [TARGET...]
# The build tree is the preset's (build-program, build, build-asan, build-fuzz).
# Any other first argument is a build tree of one's own, configured once with
# warnings as errors and the CMake options that follow:
#   tools/build.sh DIR [-DOPTION=VALUE...]
# Build steps are shown as they run and kept in the tree's build.log.
# BRIGHTNESS_JOBS sets the number of parallel jobs (default: all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -lt 1 ]]; then
  echo "usage: tools/build.sh PRESET [TARGET...]" >&2
  exit 2
fi
preset=$1
shift
dir=$(sed -n "/\"name\": \"$preset\"/,/binaryDir/s|.*\"binaryDir\": \"\${sourceDir}/\([^\"]*\)\".*|\1|p" \
        CMakePresets.json | head -n 1)
jobs=${BRIGHTNESS_JOBS:-$(nproc)}
targets=()
if [[ -n $dir ]]; then
  for t in "$@"; do targets+=(--target "$t"); done
  configure=(cmake --preset "$preset")
  stale() { [[ ! -f $dir/CMakeCache.txt || CMakePresets.json -nt $dir/CMakeCache.txt ]]; }
else
  dir=$preset
  configure=(cmake -S . -B "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@")
  stale() { [[ ! -f $dir/CMakeCache.txt ]]; }
fi

# Configured again when the presets changed since; the build itself re-runs
# CMake when a CMakeLists.txt changes.
if stale; then
  echo "Configuring $dir"
  mkdir -p "$dir"
  "${configure[@]}" >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; exit 1; }
fi
echo "Building $dir with $jobs jobs"
set +e
cmake --build "$dir" -j"$jobs" "${targets[@]}" 2>&1 | tee "$dir/build.log" |
  grep --line-buffered -v -E '^(Scanning dependencies|Consolidate compiler generated|make\[)'
status=${PIPESTATUS[0]}
set -e
((status == 0)) || echo "tools/build.sh: the build of $dir failed (above; all of it in $dir/build.log)"
exit "$status"
