#!/usr/bin/env bash
# Fuzzes J's codec or the engine's line handler with libFuzzer, under the
# address and undefined-behaviour sanitizers (needs clang; run on demand,
# never by CI):
#
#   scripts/fuzz.sh json|lines [seconds] [libFuzzer options…]
#
# The corpus grows in build-fuzz/corpus-<target>, seeded from fuzz/seeds/;
# a failing input is saved in build-fuzz/ and can be replayed with
# build-fuzz/fuzz_<target> FILE.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

target=${1:-}
if [[ "$target" != json && "$target" != lines ]]; then
  echo "usage: $0 json|lines [seconds] [libFuzzer options…]" >&2
  exit 2
fi
seconds=${2:-60}
shift $(( $# < 2 ? $# : 2 ))

build=build-fuzz
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" >/dev/null
ninja -C "$build" "fuzz_$target"
corpus="$build/corpus-$target"
mkdir -p "$corpus"
exec "$build/fuzz_$target" -max_total_time="$seconds" -artifact_prefix="$build/" "$@" "$corpus" "fuzz/seeds/$target"
