#!/usr/bin/env bash
# Sets up, builds and opens the program's window on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/build.sh build
program=build/window/brightness-example
if [[ ! -x $program ]]; then
  echo "Built. There is no window to open yet."
  exit 0
fi
exec "$program" "$@"
