#!/usr/bin/env bash
# Builds Vostrane and starts it under Wine on this display (Linux). Installs what is missing
# first (as root). The x86_64 build runs here; the i686 release needs a 32-bit capable Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOSTRANE_BUILD_DIR:-$root/build}
export VOSTRANE_BUILD_DIR=$build

"$root/scripts/setup.sh"
# The program alone: the tree's test suites take minutes to build.
"$root/scripts/build.sh" --target Vostrane win64
if [ -z "${DISPLAY:-}" ]; then
    echo "run.sh: no DISPLAY: start it from a graphical session (or under xvfb-run)" >&2
    exit 1
fi
exec "$root/scripts/wine/wine-run.sh" "$build/win64/app/Vostrane.exe"
