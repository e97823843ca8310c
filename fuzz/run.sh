#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in a tree of their own
# (scripts/build.sh fuzz) and runs each for its share of a bounded time. Each corpus grows in the
# build tree from run to run, seeded from fuzz/corpus/<target>.
#   fuzz/run.sh            60 seconds in all, as CI runs it
#   fuzz/run.sh 3600       the long run
# VOSTRANE_FUZZ_BUILD names the build tree (default: build/fuzz).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOSTRANE_FUZZ_BUILD:-$root/build/fuzz}
seconds=${1:-60}
# The rewriting core, the browsers' files that users make, and the extension host's messages.
targets=(rewrite browser_files host_messages)
share=$((seconds / ${#targets[@]}))
[ "$share" -gt 0 ] || share=1

VOSTRANE_FUZZ_BUILD=$build "$root/scripts/build.sh" fuzz >/dev/null
mkdir -p "$build/crashes"
for target in "${targets[@]}"; do
    mkdir -p "$build/corpus/$target"
    # A broken promise aborts with "broken: ..." and leaves its input in $build/crashes.
    log=$build/$target.log
    status=0
    "$build/${target}_fuzzer" -max_total_time="$share" -dict="$root/fuzz/$target.dict" \
        -artifact_prefix="$build/crashes/$target-" -print_final_stats=1 \
        "$build/corpus/$target" "$root/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$log"
        exit "$status"
    fi
    echo "== $target"
    grep -E '^(Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb)' "$log"
done
