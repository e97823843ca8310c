// One variant of the benchmark on one tree, as vostrane_bench runs each: a process of its own
// and no more than the variant needs, so that the peak memory it reports is the variant's.
//   vostrane_bench_child convert|revert|floor|guarded|sed|read DIR
// Prints what the variant did on one line (see FormatReport).
#include <cstdio>
#include <string>

#include "variants.h"

int main(int argc, char** argv) {
    bench::WorkReport report;
    if (argc != 3 || !bench::RunNamed(argv[1], argv[2], report)) {
        std::fprintf(stderr,
                     "usage: vostrane_bench_child convert|revert|floor|guarded|sed|read DIR\n");
        return 2;
    }
    const std::string line = bench::FormatReport(report);
    return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() ? 0 : 1;
}
