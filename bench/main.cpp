// Vostrane's benchmark: the rewriting core against the least work the job needs, against
// `find -exec sed -i`, and against walking and reading alone, on generated Favorites trees.
// Every run works on a fresh copy of the same tree in a child process of its own, and every
// run's result is checked. See docs/benchmark.md.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_options.h"
#include "generated_tree.h"
#include "huge_file.h"
#include "vostrane/line_rules.h"
#include "measure_size.h"
#include "work_trees.h"

namespace bench {
namespace {

int BenchMain(const Options& options) {
    const std::vector<const Variant*> chosen = ChosenVariants(options.variantKeys);
    if (::mkdir(options.work.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + options.work);
    char* resolved = ::realpath(options.work.c_str(), nullptr);
    if (!resolved) throw std::runtime_error("cannot resolve " + options.work);
    const std::string work = resolved;
    std::free(resolved);
    if (vostrane::IsShortcutFilePath(work))
        throw std::runtime_error("--work must not name a shortcut file: every file would be one");

    PrintPreamble(work, options.rounds);
    RunLog log(options.tsv);
    bool correct = true;
    std::vector<SizeResult> results(options.sizes.size());
    for (std::size_t i = 0; i < options.sizes.size(); ++i)
        correct =
            MeasureSize(options.rounds, chosen, options.sizes[i], work, log, results[i]) && correct;
    PrintTargets(results);
    if (options.hugeMegabytes > 0)
        correct = MeasureHugeFile(options.hugeMegabytes, work) && correct;
    std::printf("Every result %s.\n", correct ? "was correct" : "was NOT correct (see stderr)");
    return correct ? 0 : 1;
}

int WriteTreesOnly(const Options& options) {
    const fixtures::GeneratedTree tree(options.sizes.front(), options.rounds.seed,
                                       fixtures::kNetworkSuffix);
    if (::mkdir(options.writeTrees.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + options.writeTrees);
    WriteTree(tree, options.writeTrees + "/original", fixtures::Form::Original);
    WriteTree(tree, options.writeTrees + "/converted", fixtures::Form::Converted);
    return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    try {
        bench::Options options;
        if (const std::optional<int> status = bench::ParseOptions(argc, argv, options))
            return *status;
        if (!options.writeTrees.empty()) return bench::WriteTreesOnly(options);
        return bench::BenchMain(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vostrane_bench: %s\n", error.what());
        return 2;
    }
}
