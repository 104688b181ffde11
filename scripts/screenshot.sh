#!/usr/bin/env bash
# Renders Quivera's screens to PNG files, light and dark, wide and compact:
# the application runs under a virtual X server with a throwaway profile,
# optionally types a word (and a Chinese query) into the search field and
# looks it up, and saves what it shows.
#
#   scripts/screenshot.sh [--word apple] [--query 漂亮] [--out DIR]
#
# The pictures land in build/screenshots/ unless --out says otherwise.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QUIVERA_BUILD_DIR:-$root/build}

word=""
query=""
out="$build_dir/screenshots"
while [ $# -gt 0 ]; do
  case "$1" in
    --word) word=$2; shift 2 ;;
    --query) query=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: scripts/screenshot.sh [--word WORD] [--query 中文] [--out DIR]" >&2; exit 2 ;;
  esac
done

"$root/scripts/setup.sh"
cmake --build "$build_dir" --target quivera-screenshots >/dev/null

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
mkdir -p "$profile/runtime" && chmod 700 "$profile/runtime"
mkdir -p "$out"
out=$(cd "$out" && pwd)

args=(--out "$out")
[ -n "$word" ] && args+=(--word "$word")
[ -n "$query" ] && args+=(--query "$query")

env HOME="$profile" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
    XDG_CACHE_HOME="$profile/cache" XDG_RUNTIME_DIR="$profile/runtime" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$build_dir/bin/quivera-screenshots" "${args[@]}"
echo "==> Screens in $out"
