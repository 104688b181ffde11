#!/usr/bin/env bash
# Sets everything up, builds, and opens Quivera.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
exec "${QUIVERA_BUILD_DIR:-$root/build}/bin/quivera" "$@"
