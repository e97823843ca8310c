#pragma once
// Every timed run on a tree as a line of tab-separated values under a header line, written as
// it ends, for scripts such as bench/compare_builds.sh (--tsv); nothing without a path.
#include <cstddef>
#include <fstream>
#include <string>

#include "variant_run.h"

namespace bench {

class RunLog {
public:
    explicit RunLog(const std::string& path);

    void Add(std::size_t files, std::size_t round, const Variant& variant, const Sample& sample);

private:
    std::ofstream m_file;
};

}  // namespace bench
