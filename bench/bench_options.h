#pragma once
// vostrane_bench's command line.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"

namespace bench {

struct Options {
    std::vector<std::size_t> sizes = {1000, 10000, 100000};
    Rounds rounds;
    std::string work = "vostrane-bench-work";
    std::size_t hugeMegabytes = 0;
    std::string writeTrees;   // only write the trees there, for profiling one variant by hand
    std::string variantKeys;  // the letters of the variants to run; empty: all of them
    std::string tsv;          // where each run's figures go, one line each; empty: nowhere
};

// As ParseCommandLine: empty to go on, or the status to exit with.
std::optional<int> ParseOptions(int argc, char** argv, Options& options);

}  // namespace bench
