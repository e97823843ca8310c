#!/usr/bin/env bash
# Sets up a Debian 12 machine (as root, when something is missing), builds every tree and runs
# every test: the native suites, the fuzz targets, the release, and the Windows suites under Wine
# on Xvfb screens, for x86_64 and for the release's i686 (where 32-bit programs run).
#
# The stages after the build are independent of each other and run side by side, as many at once
# as there are pairs of cores (one at a time on a two-core machine), the longest first. Each
# writes to a log of its own under $build/logs, printed whole when the stage ends; a stage that
# needs Wine has a session of its own (its own prefix, wineserver and Xvfb screen). The run fails
# when any stage fails, and ends with each stage's time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOSTRANE_BUILD_DIR:-$root/build}
export VOSTRANE_BUILD_DIR=$build
logs=$build/logs
cores=$(nproc)

timings=()
# Runs COMMAND... in the foreground, noting its time under TITLE.
timed() {
    local title=$1 start=$SECONDS
    shift
    "$@"
    timings+=("$(printf '%5d s  %s' $((SECONDS - start)) "$title")")
}

run_start=$SECONDS
timed "set-up (scripts/setup.sh)" "$root/scripts/setup.sh"
timed "building every tree (scripts/build.sh)" "$root/scripts/build.sh" all

# Each Wine session's state sits beside the usual one, whose template all of them copy.
wine_state=${VOSTRANE_WINE_STATE:-${HOME:-/tmp}/.cache/vostrane-wine}
export VOSTRANE_WINE_TEMPLATE=${VOSTRANE_WINE_TEMPLATE:-$wine_state/template}
wine_sessions=(win64 win32 installs)
# Runs COMMAND... in Wine session NAME ($1), which it starts and, once COMMAND ends, stops.
in_wine_session() {
    export VOSTRANE_WINE_STATE=$wine_state-$1
    shift
    "$root/scripts/wine/session.sh" start
    trap '"$root/scripts/wine/session.sh" stop' EXIT
    "$@"
}
stop_wine_sessions() {
    local name
    for name in "${wine_sessions[@]}"; do
        [ ! -d "$wine_state-$name" ] ||
            VOSTRANE_WINE_STATE=$wine_state-$name "$root/scripts/wine/session.sh" stop || true
    done
}

runs_32_bit=yes
left_out=
if ! "$root/scripts/wine/session.sh" runs-32-bit; then
    runs_32_bit=
    left_out="== the i686 suites are left out: this machine runs no 32-bit program"
    left_out+=" (see scripts/setup.sh)"
    echo "$left_out"
fi
# The longest first (measured: the Wine suites and Chromium's sync take about a minute each).
stages=(win64 ${runs_32_bit:+win32} native fuzz release asan)
slots=$((cores / 2))
((slots >= 1)) || slots=1
((slots <= ${#stages[@]})) || slots=${#stages[@]}
# The cores shared among the stages that run at once, but at least two tests at a time.
ctest_jobs=$(((cores + slots - 1) / slots))
((ctest_jobs >= 2)) || ctest_jobs=2

# The stages, by name: a title, then what it runs.
stage_title() {
    case $1 in
    native) echo "native tests" ;;
    asan) echo "native tests under AddressSanitizer and UndefinedBehaviorSanitizer" ;;
    fuzz) echo "fuzzing the rewriter, the browsers' files and the extension host's messages for 60 s" ;;
    release) echo "the release: scripts/release.sh signed with a throwaway certificate, its signatures, zips and packages, installed under Wine" ;;
    win64) echo "Windows tests under Wine (x86_64)" ;;
    win32) echo "Windows tests under 32-bit Wine (i686, the release's own programs)" ;;
    esac
}
# The release of the trees just built, beside them, with the version that CMakeLists.txt sets.
release_stage() {
    local dist=$build/dist version
    version=$(sed -n 's/^version=//p' "$build/win32/release.txt")
    "$root/tests/release/signed_release.sh" "$dist" "$version"
    "$root/tests/release/check_packages.sh" "$dist" "$version"
    in_wine_session installs "$root/tests/release/check_installs.sh" "$dist" "$version" \
        "$build/win64" ${runs_32_bit:+"$build/win32-tests"}
}
run_stage_commands() {
    case $1 in
    native) ctest --test-dir "$build/native" --output-on-failure -j "$ctest_jobs" ;;
    # Fewer kills than the plain run: the sanitizers make every batch several times slower.
    asan) VOSTRANE_KILLS=50 ctest --test-dir "$build/asan" --output-on-failure -j "$ctest_jobs" ;;
    fuzz) VOSTRANE_FUZZ_BUILD="$build/fuzz" "$root/fuzz/run.sh" 60 ;;
    release) release_stage ;;
    # Wine now and then ends a program before it has run (seen here once in a dozen full runs: no
    # output at all, a few hundredths of a second): such a test gets a second run, which CTest
    # reports.
    win64 | win32)
        local tree=win64
        [ "$1" = win64 ] || tree=win32-tests
        in_wine_session "$1" ctest --test-dir "$build/$tree" --output-on-failure \
            --repeat until-pass:2 -j "$ctest_jobs"
        ;;
    esac
}

failed=()
declare -A stage_of_pid=()
# Starts stage $1 in the background once fewer than $slots run.
start_stage() {
    while ((${#stage_of_pid[@]} >= slots)); do finish_a_stage; done
    (
        start=$SECONDS
        # The stage stops at its first failing command, which the stage's status then tells.
        set +e
        (
            set -e
            run_stage_commands "$1"
        ) >"$logs/test-$1.log" 2>&1 </dev/null
        status=$?
        echo "$status $((SECONDS - start))" >"$logs/test-$1.result"
        exit "$status"
    ) &
    stage_of_pid[$!]=$1
}
# Waits for any stage to end and prints its log.
finish_a_stage() {
    local pid name status=1 seconds=?
    wait -n -p pid "${!stage_of_pid[@]}" || true
    name=${stage_of_pid[$pid]}
    unset "stage_of_pid[$pid]"
    [ ! -f "$logs/test-$name.result" ] || read -r status seconds <"$logs/test-$name.result"
    echo "== $(stage_title "$name")"
    cat "$logs/test-$name.log"
    if [ "$status" -ne 0 ]; then
        echo "== FAILED: $(stage_title "$name") (exit status $status)"
        failed+=("$(stage_title "$name")")
    fi
    timings+=("$(printf '%5s s  %s' "$seconds" "$(stage_title "$name")")")
}
end_stages() {
    local pid
    for pid in "${!stage_of_pid[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait || true
    stop_wine_sessions
}
trap end_stages EXIT

mkdir -p "$logs"
rm -f "$logs"/test-*.log "$logs"/test-*.result
tests_start=$SECONDS
echo "== running ${#stages[@]} stages, $slots at a time, CTest running $ctest_jobs tests at a time"
for name in "${stages[@]}"; do start_stage "$name"; done
while ((${#stage_of_pid[@]} > 0)); do finish_a_stage; done
timings+=("$(printf '%5d s  %s' $((SECONDS - tests_start)) "the stages above, side by side")")
timings+=("$(printf '%5d s  %s' $((SECONDS - run_start)) "in all")")

echo "== times"
printf '%s\n' "${timings[@]}"
[ -z "$left_out" ] || echo "$left_out"
if [ ${#failed[@]} -ne 0 ]; then
    echo "== some tests failed:"
    printf '   %s\n' "${failed[@]}"
    exit 1
fi
echo "== all tests passed"
