#!/usr/bin/env bash
# Builds the fuzz target with clang (libFuzzer, ASan, UBSan) in a tree of its own and runs it for
# a bounded time. The corpus grows in the build tree from run to run, seeded from fuzz/corpus.
#   fuzz/run.sh            60 seconds, as CI runs it
#   fuzz/run.sh 3600       the long run
# VOSTRANE_FUZZ_BUILD names the build tree (default: build/fuzz).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOSTRANE_FUZZ_BUILD:-$root/build/fuzz}
seconds=${1:-60}

CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 2 >/dev/null
mkdir -p "$build/corpus" "$build/crashes"
# A broken promise aborts with "broken: ..." and leaves its input in $build/crashes.
log=$build/last-run.log
status=0
"$build/rewrite_fuzzer" -max_total_time="$seconds" -dict="$root/fuzz/rewrite.dict" \
    -artifact_prefix="$build/crashes/" -print_final_stats=1 "$build/corpus" "$root/fuzz/corpus" \
    >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    tail -n 40 "$log"
    exit "$status"
fi
grep -E '^(Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb)' "$log"
