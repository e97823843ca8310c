#pragma once
// What vostrane_bench prints: Markdown, the figures of each size and the targets across them.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "command_line.h"
#include "variant_run.h"

namespace bench {

// The runs of one size.
struct SizeResult {
    std::size_t shortcuts = 0;
    // The runs of each variant asked for, round by round, by key.
    std::map<char, std::vector<Sample>> samples;

    bool Ran(const Variant& variant) const { return samples.count(variant.key) > 0; }
    const std::vector<Sample>& Of(const Variant& variant) const { return samples.at(variant.key); }
    long PeakKiB(const Variant& variant) const;
};

// `value` with its digits in groups of three: 100,000.
std::string Grouped(std::size_t value);
double MiB(long kib);
// The three figures of /proc/loadavg.
std::string LoadAverage();

// The machine, the trees' file system below `work` and how the figures are taken.
void PrintPreamble(const std::string& work, const Rounds& rounds);
// The figures of each variant that ran on one size.
void PrintSizeTable(const SizeResult& result);
// Each target and whether every size met it.
void PrintTargets(const std::vector<SizeResult>& results);

}  // namespace bench
