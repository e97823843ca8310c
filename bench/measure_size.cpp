#include "measure_size.h"

#include <cstdio>

#include "generated_tree.h"
#include "tree_check.h"
#include "work_trees.h"

namespace bench {

using fixtures::Form;

bool MeasureSize(const Rounds& rounds, const std::vector<const Variant*>& chosen, std::size_t size,
                 const std::string& work, RunLog& log, SizeResult& result) {
    const fixtures::GeneratedTree tree(size, rounds.seed, fixtures::kNetworkSuffix);
    const std::string run = work + "/run";
    const std::string original = work + "/original", converted = work + "/converted";
    RemoveTree(original);
    RemoveTree(converted);
    WriteTree(tree, original, Form::Original);
    WriteTree(tree, converted, Form::Converted);

    std::size_t others = tree.Entries().size() - tree.ShortcutCount();
    std::printf(
        "## %s shortcut files\n\n%s shortcut files (%s of them with an address to route) "
        "and %s other files in %s folders; load average before: %s.\n\n",
        Grouped(size).c_str(), Grouped(size).c_str(), Grouped(tree.RoutedCount()).c_str(),
        Grouped(others).c_str(), Grouped(tree.Folders().size()).c_str(), LoadAverage().c_str());
    std::fflush(stdout);

    bool correct = true;
    result.shortcuts = size;
    for (std::size_t round = 0; round < rounds.repeat; ++round) {
        for (std::size_t step = 0; step < chosen.size(); ++step) {
            // Rotate the order so that no variant always runs right after the same one.
            const Variant& variant = *chosen[(step + round) % chosen.size()];
            CopyTree(variant.base == Form::Original ? original : converted, run);
            fixtures::TreeStamps before;
            if (variant.writesNothing) before = fixtures::TakeStamps(run);

            std::vector<std::string> problems;
            const Sample sample = RunVariant(variant, run, static_cast<long>(size),
                                             static_cast<long>(tree.RoutedCount()), problems);
            for (std::string& problem : fixtures::CheckTree(run, tree, variant.after))
                problems.push_back(std::move(problem));
            if (variant.writesNothing)
                for (std::string& problem :
                     fixtures::CompareStamps(before, fixtures::TakeStamps(run)))
                    problems.push_back(std::move(problem));
            correct = ReportProblems(Grouped(size) + " files, (" + variant.key + ") run " +
                                         std::to_string(round + 1),
                                     problems) &&
                      correct;
            result.samples[variant.key].push_back(sample);
            log.Add(size, round + 1, variant, sample);
        }
    }
    RemoveTree(run);
    RemoveTree(original);
    RemoveTree(converted);

    PrintSizeTable(result);
    std::printf("Load average after: %s.\n\n", LoadAverage().c_str());
    std::fflush(stdout);
    return correct;
}

}  // namespace bench
