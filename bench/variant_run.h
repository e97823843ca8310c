#pragma once
// One run of a variant, in vostrane_bench_child, and what is wrong with its result.
#include <string>
#include <vector>

#include "variant_table.h"

namespace bench {

struct Sample {
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKiB = 0;
};

// Runs one variant on `root` in a child process and checks what it did; problems go to
// `problems`.
Sample RunVariant(const Variant& variant, const std::string& root, long expectedFiles,
                  long expectedChanged, std::vector<std::string>& problems);

// Each of `problems` to stderr, naming `what` ran: true when there are none.
bool ReportProblems(const std::string& what, const std::vector<std::string>& problems);

}  // namespace bench
