#!/usr/bin/env bash
# Sets up, builds the runner and starts it. Arguments are passed to the runner.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD"
exec "$BUILD/runner" "$@"
