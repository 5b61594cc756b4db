#!/usr/bin/env bash
# Sets up what building and running the program need (a compiler, CMake and
# Qt; not the test tools), builds the program alone, showing the build's
# steps, and opens its window on the current display. Arguments go to the
# program.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
bash tools/setup.sh program
set_up=$SECONDS
bash tools/build.sh program brightness-example
echo "Set-up $((set_up - start)) s, build $((SECONDS - set_up)) s."
program=build-program/window/brightness-example
echo "Starting $program"
exec "$program" "$@"
