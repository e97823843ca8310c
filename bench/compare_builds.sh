#!/usr/bin/env bash
# The native benchmark of two builds, before and after a change, in one interleaved run: each
# round runs one round of each build (which goes first alternates), and each build's ratios are
# taken against its own floor within its own round, so that a change of the machine's load
# between rounds cancels out. Prints a Markdown table of the medians (min–max) over the rounds.
# Usage: bench/compare_builds.sh BEFORE_BENCH AFTER_BENCH SIZES ROUNDS WORK
#   BEFORE_BENCH, AFTER_BENCH  two vostrane_bench executables, both with variant (g) and --tsv
#   SIZES   shortcut files per tree, comma separated (as --sizes)
#   ROUNDS  rounds per size
#   WORK    folder for the trees (as --work); emptied by each run
# See docs/benchmark.md.
set -euo pipefail
[ $# -eq 5 ] || { sed -n '2,11p' "$0" >&2; exit 2; }
benches=("$1" "$2")
labels=(before after)
IFS=, read -r -a sizes <<<"$3"
rounds=$4
work=$5
samples=$(mktemp)
runs=$(mktemp)
trap 'rm -f "$samples" "$runs"' EXIT

echo "Load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
for size in "${sizes[@]}"; do
    for ((round = 0; round < rounds; ++round)); do
        for step in 0 1; do
            which=$(((step + round) % 2))
            "${benches[$which]}" --sizes "$size" --repeat 1 --work "$work" --tsv "$runs" \
                >/dev/null || {
                echo "compare_builds.sh: ${labels[$which]} build, $size files: a wrong result" >&2
                exit 1
            }
            # One line per variant's run, its columns named by the header line.
            awk -F'\t' -v size="$size" -v label="${labels[$which]}" '
                NR == 1 { for (c = 1; c <= NF; ++c) column[$c] = c; next }
                {
                    key = $column["variant"]
                    seconds[key] = $column["seconds"]
                    peak[key] = $column["peak_kib"] / 1024
                }
                END { printf "%s %s %.4f %.4f %.4f %.4f %.4f %.1f %.1f %.2f\n", size, label,
                             seconds["a"] / seconds["d"], seconds["b"] / seconds["d"],
                             seconds["c"] / seconds["f"],
                             seconds["a"] / seconds["g"], seconds["b"] / seconds["g"],
                             seconds["a"] * 1e6 / size, seconds["d"] * 1e6 / size, peak["a"] }' \
                "$runs" >>"$samples"
        done
    done
done
echo "Load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| Shortcut files | build | (a) ÷ floor (d) | (b) ÷ floor (d) | (c) ÷ walk and read (f) |" \
     "(a) ÷ guarded floor (g) | (b) ÷ guarded floor (g) |" \
     "(a) µs per file | (d) µs per file | peak memory of (a) (MiB) |"
echo "|--:|---|--:|--:|--:|--:|--:|--:|--:|--:|"
for size in "${sizes[@]}"; do
    for label in "${labels[@]}"; do
        awk -v size="$size" -v label="$label" '
            function spread(column, format,    n, i, j, v, t, median) {
                n = 0
                for (i = 1; i <= rows; ++i) v[++n] = value[i, column]
                for (i = 2; i <= n; ++i)
                    for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
                median = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
                return sprintf(format " (" format "–" format ")", median, v[1], v[n])
            }
            $1 == size && $2 == label { ++rows; for (c = 3; c <= 10; ++c) value[rows, c] = $c }
            END {
                printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", size, label,
                       spread(3, "%.2f"), spread(4, "%.2f"), spread(5, "%.2f"),
                       spread(6, "%.2f"), spread(7, "%.2f"),
                       spread(8, "%.1f"), spread(9, "%.1f"), spread(10, "%.2f")
            }' "$samples"
    done
done
