#include "variant_run.h"

#include <cstdio>

#include "child_process.h"

namespace bench {

Sample RunVariant(const Variant& variant, const std::string& root, long expectedFiles,
                  long expectedChanged, std::vector<std::string>& problems) {
    const ChildOutcome child =
        RunToEnd(ProgramBeside("vostrane_bench_child"), {RunnerName(variant.runner), root});
    WorkReport report;
    if (child.status != 0 || !ParseReport(child.out, report)) {
        problems.push_back("the child process failed: " + child.out + child.err);
        return {};
    }
    if (report.failures > 0) problems.push_back(std::to_string(report.failures) + " files failed");
    if (report.files >= 0 && report.files != expectedFiles)
        problems.push_back("saw " + std::to_string(report.files) + " shortcut files, not " +
                           std::to_string(expectedFiles));
    const bool core = variant.runner == Runner::CoreConvert || variant.runner == Runner::CoreRevert;
    const long changed = variant.writesNothing ? 0 : expectedChanged;
    if (core && report.changed != changed)
        problems.push_back("counted " + std::to_string(report.changed) + " rewritten files, not " +
                           std::to_string(changed));
    return {report.seconds, report.cpuSeconds, report.peakKiB};
}

bool ReportProblems(const std::string& what, const std::vector<std::string>& problems) {
    for (const std::string& problem : problems)
        std::fprintf(stderr, "INCORRECT %s: %s\n", what.c_str(), problem.c_str());
    return problems.empty();
}

}  // namespace bench
