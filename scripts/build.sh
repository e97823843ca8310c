#!/usr/bin/env bash
# Builds Vostrane's trees under build/ (or $VOSTRANE_BUILD_DIR):
#   win32        the release: i686 Vostrane.exe and vostrane-cli.exe
#   win64        the same programs for x86_64, with the unit and end-to-end tests that run under
#                Wine
#   win32-tests  the same tests for i686, built as the release is, that run the win32 tree's own
#                programs (under 32-bit Wine); it needs win32 first
#   native       the portable core, vostrane-cli and the browsers' stores with their tests, the
#                resource read-back of the release and the benchmarks; it needs win32 first
#   asan         the native tree again with AddressSanitizer and UndefinedBehaviorSanitizer; it
#                needs win32 first
#   fuzz         the fuzz targets, with clang (fuzz/run.sh runs them), in $VOSTRANE_FUZZ_BUILD
#                (default: build/fuzz)
# Usage: scripts/build.sh [--target TARGET] [TREE|all]...   (default: all)
# Trees named one by one are built in that order. `all` builds every tree, side by side where one
# does not need another, each tree's output kept apart and shown when it is done.
# --target builds only that target of each tree (and what it needs), as scripts/run.sh does.
# VOSTRANE_JOBS sets how many compilers run at once, in all (default: one per core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOSTRANE_BUILD_DIR:-$root/build}
jobs=${VOSTRANE_JOBS:-$(nproc)}
targets=()
if [ "${1:-}" = --target ]; then
    targets=(--target "$2")
    shift 2
fi
# Under the make that `all` runs, the trees' compilers come from its one pool of $jobs.
jobs_option=(-j "$jobs")
[ -z "${VOSTRANE_BUILD_SHARED_JOBS:-}" ] || jobs_option=()

# Each tree is configured by its preset in CMakePresets.json, as anyone configures it with
# `cmake --preset <tree>`; only the folder may differ. The trees find each other's programs as
# siblings, so native, asan and win32-tests come after win32. The fuzz targets are a project of
# their own, for clang.
build_tree() {
    case $1 in
    win32 | win64 | win32-tests | native | asan)
        cmake --preset "$1" -S "$root" -B "$build/$1" >/dev/null
        cmake --build "$build/$1" "${jobs_option[@]}" "${targets[@]}"
        ;;
    fuzz)
        local fuzz_build=${VOSTRANE_FUZZ_BUILD:-$build/fuzz}
        CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$fuzz_build" \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        cmake --build "$fuzz_build" "${jobs_option[@]}" "${targets[@]}"
        ;;
    *)
        echo "build.sh: unknown tree '$1'" \
            "(win32, win64, win32-tests, native, asan, fuzz or all)" >&2
        exit 2
        ;;
    esac
}

# Every tree, as make orders them by what each needs, their output in $build/logs. native and
# asan only read the release back: each is built beside win32 first (<tree>-early), and once
# more when win32 is done, which adds the read-back.
build_all() {
    local logs=$build/logs
    mkdir -p "$logs"
    make -s -j "$jobs" -f - all <<EOF
.PHONY: all win32 win64 win32-tests native asan fuzz native-early asan-early
all: win32 win64 win32-tests native asan fuzz
win32-tests: win32
native: win32 native-early
asan: win32 asan-early
win32 win64 win32-tests native asan fuzz native-early asan-early:
	+@VOSTRANE_BUILD_SHARED_JOBS=1 "$root/scripts/build.sh" \$(@:-early=) \\
	>"$logs/build-\$@.log" 2>&1; status=\$\$?; cat "$logs/build-\$@.log"; exit \$\$status
EOF
}

trees=("$@")
if [ ${#trees[@]} -eq 0 ] || [ "${trees[0]}" = all ]; then
    if [ ${#targets[@]} -eq 0 ]; then
        build_all
        exit
    fi
    trees=(win32 win64 win32-tests native asan fuzz)
fi
for tree in "${trees[@]}"; do
    echo "== building $tree"
    build_tree "$tree"
done
