#!/usr/bin/env bash
# Sets up a Debian 12 machine (as root, when something is missing), builds every tree and runs
# every test: the native suites, then the Windows suites under Wine on an Xvfb screen.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOSTRANE_BUILD_DIR:-$root/build}
export VOSTRANE_BUILD_DIR=$build

"$root/scripts/setup.sh"
"$root/scripts/build.sh" all

failed=0
run_suite() {
    local name=$1
    shift
    echo "== $name"
    "$@" || failed=1
}

run_suite "native tests" ctest --test-dir "$build/native" --output-on-failure -j 2
# Fewer kills than the plain run: the sanitizers make every batch several times slower.
run_suite "native tests under AddressSanitizer and UndefinedBehaviorSanitizer" \
    env VOSTRANE_KILLS=50 ctest --test-dir "$build/asan" --output-on-failure -j 2
run_suite "fuzzing the rewriter, the browsers' files and the extension host's messages for 60 s" \
    env VOSTRANE_FUZZ_BUILD="$build/fuzz" "$root/fuzz/run.sh" 60
# The release of the trees just built, beside them, with the version that CMakeLists.txt sets.
dist=$build/dist
version=$(sed -n 's/^version=//p' "$build/win32/release.txt")
run_suite "the release (scripts/release.sh), signed with a throwaway certificate" \
    "$root/tests/release/signed_release.sh" "$dist" "$version"
run_suite "the release's zips and packages" "$root/tests/release/check_packages.sh" "$dist" "$version"

"$root/scripts/wine/session.sh" start
trap '"$root/scripts/wine/session.sh" stop' EXIT
# Wine now and then ends a program before it has run (seen here once in a dozen full runs: no output
# at all, a few hundredths of a second): such a test gets a second run, which CTest reports.
run_suite "Windows tests under Wine" \
    ctest --test-dir "$build/win64" --output-on-failure --repeat until-pass:2
run_suite "the release's packages installed under Wine" \
    "$root/tests/release/check_installs.sh" "$dist" "$version" "$build/win64"

if [ "$failed" -ne 0 ]; then
    echo "== some tests failed"
    exit 1
fi
echo "== all tests passed"
