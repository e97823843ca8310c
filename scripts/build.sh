#!/usr/bin/env bash
# Builds Vostrane's trees under build/ (or $VOSTRANE_BUILD_DIR):
#   win32   the release: i686 Vostrane.exe and vostrane-cli.exe
#   win64   the same programs for x86_64, with the unit and end-to-end tests that run under Wine
#   win32-tests  the same tests for i686, built as the release is, run on win32's own programs
#           (under 32-bit Wine); it needs win32 and native first
#   native  the portable core, vostrane-cli and the browsers' stores with their tests, the
#           resource read-back of the release and the benchmarks; it needs win32 first
#   asan    the native tree again with AddressSanitizer and UndefinedBehaviorSanitizer
# Usage: scripts/build.sh [--target TARGET] [win32|win64|win32-tests|native|asan|all]...
# (default: all)
# --target builds only that target of each tree (and what it needs), as scripts/run.sh does.
# VOSTRANE_JOBS sets how many compilers run at once (default: one per core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOSTRANE_BUILD_DIR:-$root/build}
jobs=${VOSTRANE_JOBS:-$(nproc)}
targets=()
if [ "${1:-}" = --target ]; then
    targets=(--target "$2")
    shift 2
fi

# Each tree is configured by its preset in CMakePresets.json, as anyone configures it with
# `cmake --preset <tree>`; only the folder may differ. The trees find each other's programs as
# siblings, so native comes after win32, and win64 and win32-tests after native.
build_tree() {
    case $1 in
    win32 | win64 | win32-tests | native | asan) ;;
    *) echo "build.sh: unknown tree '$1' (win32, win64, win32-tests, native, asan or all)" >&2; exit 2 ;;
    esac
    cmake --preset "$1" -S "$root" -B "$build/$1" >/dev/null
    cmake --build "$build/$1" -j "$jobs" "${targets[@]}"
}

trees=("$@")
[ ${#trees[@]} -gt 0 ] && [ "${trees[0]}" != all ] || trees=(win32 native asan win64 win32-tests)
for tree in "${trees[@]}"; do
    echo "== building $tree"
    build_tree "$tree"
done
