#include "bench_options.h"

#include "variant_table.h"

namespace bench {

std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
    CLI::App app(
        "The rewriting core against the least work the job needs, against "
        "find -exec sed -i, and against walking and reading alone (docs/benchmark.md)",
        "vostrane_bench");
    AddSizesOption(app, options.sizes);
    AddRoundOptions(app, options.rounds);
    AddWorkOption(app, options.work);
    app.add_option("--huge-mb", options.hugeMegabytes,
                   "also time one shortcut file of this many MB (0: none)")
        ->check(kWholeNumber)
        ->capture_default_str();
    app.add_option("--variants", options.variantKeys,
                   "the variants to run on the trees, by letter (default: all): more rounds of "
                   "fewer variants in the same time")
        ->check(CheckVariantKeys)
        ->type_name("KEYS");
    app.add_option("--tsv", options.tsv,
                   "also write every timed run as a line of tab-separated values, for "
                   "bench/compare_builds.sh")
        ->type_name("FILE");
    app.add_option("--write-trees", options.writeTrees,
                   "only write DIR/original and DIR/converted of the first size, for running one "
                   "variant alone with vostrane_bench_child")
        ->type_name("DIR");
    app.footer(
        "Each run is a process of its own, vostrane_bench_child beside this program: "
        "vostrane_bench_child convert|revert|floor|guarded|sed|read DIR runs one variant on the "
        "tree DIR and prints what it did.");
    return ParseCommandLine(app, argc, argv);
}

}  // namespace bench
