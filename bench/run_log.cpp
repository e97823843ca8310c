#include "run_log.h"

#include <cstdio>
#include <stdexcept>

namespace bench {

RunLog::RunLog(const std::string& path) {
    if (path.empty()) return;
    m_file.open(path, std::ios::trunc);
    m_file << "files\tround\tvariant\tseconds\tcpu_seconds\tpeak_kib\n";
    if (!m_file) throw std::runtime_error("cannot write " + path);
}

void RunLog::Add(std::size_t files, std::size_t round, const Variant& variant,
                 const Sample& sample) {
    if (!m_file.is_open()) return;
    char line[160];
    std::snprintf(line, sizeof line, "%zu\t%zu\t%c\t%.9f\t%.6f\t%ld\n", files, round, variant.key,
                  sample.seconds, sample.cpuSeconds, sample.peakKiB);
    m_file << line << std::flush;
    if (!m_file) throw std::runtime_error("cannot write the --tsv file");
}

}  // namespace bench
