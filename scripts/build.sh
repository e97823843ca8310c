#!/usr/bin/env bash
# Builds Vostrane's trees under build/ (or $VOSTRANE_BUILD_DIR):
#   win32   the release: i686 Vostrane.exe
#   win64   the same program for x86_64, with the unit and end-to-end tests that run under Wine
#   native  the portable core with its tests, the resource read-back of the release and the
#           benchmark; it needs win32 first
#   asan    the native tree again with AddressSanitizer and UndefinedBehaviorSanitizer
# Usage: scripts/build.sh [win32|win64|native|asan|all]...   (default: all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOSTRANE_BUILD_DIR:-$root/build}
jobs=$(nproc)

configure_and_build() {
    local tree=$1
    shift
    cmake -S "$root" -B "$build/$tree" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$build/$tree" -j "$jobs"
}

build_tree() {
    case $1 in
    win32) configure_and_build win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
               -DVOSTRANE_BUILD_TESTS=OFF ;;
    native) configure_and_build native -DVOSTRANE_RELEASE_EXE="$build/win32/app/Vostrane.exe" ;;
    asan) configure_and_build asan -DVOSTRANE_SANITIZE=ON ;;
    win64) configure_and_build win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" \
               -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine/wine-run.sh" \
               -DVOSTRANE_XDND_DROP="$build/native/tools/xdnd-drop/xdnd-drop" ;;
    *) echo "build.sh: unknown tree '$1' (win32, win64, native, asan or all)" >&2; exit 2 ;;
    esac
}

trees=("$@")
[ ${#trees[@]} -gt 0 ] && [ "${trees[0]}" != all ] || trees=(win32 native asan win64)
for tree in "${trees[@]}"; do
    echo "== building $tree"
    build_tree "$tree"
done
