#!/usr/bin/env bash
# Renders Quivera's screens to PNG files, light and dark, wide and compact:
# the application runs under a virtual X server with a throwaway profile,
# types words and Chinese queries into the search field and looks them up,
# presses "显示更多结果", translates paragraphs both ways on the translation
# page, shows the hover card and the quick-lookup bar, and saves what it
# shows.
#
#   scripts/screenshot.sh [--word WORD]... [--query 中文]... [--paragraph TEXT]... [--only SCREENS] [--out DIR]
#
# Each of --word, --query and --paragraph may be given several times; with
# none of them the word "run", the query "放弃" and an English and a Chinese
# paragraph are shown. The pictures land in build/screenshots/ unless --out
# says otherwise; QUIVERA_BUILD_DIR names another build folder. --only
# renders one group of screens alone: cards (the stubborn-word sheet and its
# flash cards), sentences (the sentence review sheet, its cloze quiz and the
# transcript), mistakes (the mistake book and the sentence editor), study
# (today's study, the learning dashboard and the data page), updates (the
# 软件更新 page in each state), notebook (the word-book editor), settings (the
# settings pages and the guided tour's steps), morphemes (a note's breakdown,
# the root-and-affix handbook, the same-root practice, the contrast sheet and
# the mnemonic editor). The first
# run sets the build up (scripts/setup.sh); later runs only rebuild the tool.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QUIVERA_BUILD_DIR:-$root/build}

usage="usage: scripts/screenshot.sh [--word WORD]... [--query 中文]... [--paragraph TEXT]... [--only SCREENS] [--out DIR]"
out="$build_dir/screenshots"
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --word|--query|--paragraph|--only)
      [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
      args+=("$1" "$2"); shift 2 ;;
    --out)
      [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
      out=$2; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done

if [ ! -e "$build_dir/share/quivera/dictionary.sqlite" ]; then
  "$root/scripts/setup.sh"
fi
cmake --build "$build_dir" --target quivera-screenshots >/dev/null

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
mkdir -p "$profile/runtime" && chmod 700 "$profile/runtime"
mkdir -p "$out"
out=$(cd "$out" && pwd)

env HOME="$profile" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
    XDG_CACHE_HOME="$profile/cache" XDG_RUNTIME_DIR="$profile/runtime" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$build_dir/bin/quivera-screenshots" --out "$out" ${args[@]+"${args[@]}"}
echo "==> Screens in $out"
