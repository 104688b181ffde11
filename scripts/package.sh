#!/usr/bin/env bash
# Builds the Linux release package from a finished build tree:
#   Quivera-<version>-linux-x86_64.tar.gz, one folder "Quivera/" holding
#   bin/, lib/quivera/, share/quivera/ and manifest.json (the application's
#   id, its version, its executable and the SHA-256 and mode of every file).
#
#   scripts/package.sh [--build DIR] [--out DIR] [--version X.Y.Z]
#                      [--dictionary FILE] [--folder-only]
#
# --version overrides the build's version (the package then runs as that
# version); --dictionary ships another dictionary file (tests use a small
# one); --folder-only leaves the folder "<out>/Quivera" instead of an archive.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
out=$root/build/packages
version=
dictionary=
folder_only=0
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --dictionary) dictionary=$2; shift 2 ;;
    --folder-only) folder_only=1; shift ;;
    *) echo "package.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

if [ -z "$version" ]; then
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
fi
if ! [[ $version =~ ^[0-9]+(\.[0-9]+){1,3}$ ]]; then
  echo "package.sh: version '$version' is not two to four dot-separated numbers" >&2
  exit 2
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
app=$stage/Quivera
cmake --install "$build" --prefix "$app" --strip >/dev/null
if [ -n "$dictionary" ]; then
  cp "$dictionary" "$app/share/quivera/dictionary.sqlite"
fi

# Nobody but the owner writes into the application; executables stay so.
find "$app" -type d -exec chmod 0755 {} +
find "$app" -type f -perm /111 -exec chmod 0755 {} +
find "$app" -type f ! -perm /111 -exec chmod 0644 {} +
if find "$app" ! -type f ! -type d | grep -q .; then
  echo "package.sh: the package may hold only files and folders" >&2
  exit 1
fi

{
  printf '{"id":"io.github.orvalen.quivera","version":"%s","executable":"bin/quivera","files":[' "$version"
  first=1
  while IFS= read -r path; do
    sum=$(sha256sum "$app/$path" | cut -d' ' -f1)
    mode=$(stat -c %a "$app/$path")
    [ $first -eq 1 ] || printf ','
    first=0
    printf '{"path":"%s","mode":"%s","sha256":"%s"}' "$path" "$mode" "$sum"
  done < <(cd "$app" && find . -type f ! -name manifest.json | sed 's|^\./||' | LC_ALL=C sort)
  printf ']}\n'
} > "$app/manifest.json"
chmod 0644 "$app/manifest.json"

mkdir -p "$out"
if [ $folder_only -eq 1 ]; then
  rm -rf "$out/Quivera"
  mv "$app" "$out/Quivera"
  echo "$out/Quivera"
  exit 0
fi
archive=$out/Quivera-$version-linux-x86_64.tar.gz
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -C "$stage" -cf - Quivera | gzip -6 -n > "$archive"
echo "$archive"
