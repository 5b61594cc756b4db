#!/usr/bin/env bash
# Sets up and runs the whole test suite headless in three builds: a normal one;
# one with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer,
# where any report fails the test that made it; and the fuzz targets, built
# with clang and run briefly on their corpora.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0

jobs=$(nproc)
echo "== Format"
bash tools/check_format.sh
bash tools/check_layers.sh

echo "== Normal build"
bash tools/build.sh build
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== Sanitizer build"
bash tools/build.sh build-asan -DBRIGHTNESS_SANITIZE=ON -DBRIGHTNESS_BENCH=OFF
ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== Fuzz build"
CC=clang-14 CXX=clang++-14 bash tools/build.sh build-fuzz -DBRIGHTNESS_FUZZ=ON -DBRIGHTNESS_GUI=OFF -DBRIGHTNESS_BENCH=OFF
ctest --test-dir build-fuzz --output-on-failure -j"$jobs"
