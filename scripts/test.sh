#!/usr/bin/env bash
# Sets everything up, builds, and runs every test. Widget tests run offscreen;
# the whole run sits inside a virtual X server for the tests that need one.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QUIVERA_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
cd "$build_dir"
exec xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure -j "$(nproc)" "$@"
