#include "huge_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "generated_tree.h"
#include "report_tables.h"
#include "tree_check.h"
#include "variant_run.h"
#include "work_trees.h"

namespace bench {
namespace {

void WriteHugeFile(const std::string& folder, const std::string& block, std::size_t count) {
    RemoveTree(folder);
    if (::mkdir(folder.c_str(), 0755) != 0) throw std::runtime_error("cannot create " + folder);
    const std::string path = folder + "/huge.url";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool written = fd >= 0;
    for (std::size_t i = 0; written && i < count; ++i)
        written = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    if (fd < 0 || ::close(fd) != 0 || !written) throw std::runtime_error("cannot write " + path);
}

}  // namespace

bool MeasureHugeFile(std::size_t megabytes, const std::string& work) {
    const fixtures::HugeShortcut huge =
        fixtures::MakeHugeShortcut(megabytes << 20, fixtures::kNetworkSuffix);
    const std::string original = work + "/huge-original", converted = work + "/huge-converted",
                      run = work + "/run";
    WriteHugeFile(original, huge.originalBlock, huge.blockCount);
    WriteHugeFile(converted, huge.convertedBlock, huge.blockCount);
    const double originalMegabytes =
        static_cast<double>(huge.originalBlock.size() * huge.blockCount) / 1e6;
    std::printf(
        "## One huge shortcut file\n\nOne file of %.0f MB (%.0f MB converted), "
        "one run each.\n\n| Variant | Time (s) | Peak memory (MiB) |\n|---|--:|--:|\n",
        originalMegabytes, static_cast<double>(huge.convertedBlock.size() * huge.blockCount) / 1e6);

    bool correct = true;
    for (const Variant* timed : {&kConvert, &kRevert, &kFloor, &kWalkAndRead}) {
        const Variant& variant = *timed;
        CopyTree(variant.base == fixtures::Form::Original ? original : converted, run);
        std::vector<std::string> problems;
        const bool routed = variant.after == fixtures::Form::Converted;
        const Sample sample = RunVariant(variant, run, 1, 1, problems);
        for (std::string& problem : fixtures::CheckRepeatedBlocks(
                 run + "/huge.url", routed ? huge.convertedBlock : huge.originalBlock,
                 huge.blockCount))
            problems.push_back(std::move(problem));
        correct =
            ReportProblems(std::string("huge file, (") + variant.key + ")", problems) && correct;
        std::printf("| (%c) %s | %.2f | %.1f |\n", variant.key, variant.name, sample.seconds,
                    MiB(sample.peakKiB));
        std::fflush(stdout);
    }
    std::printf("\n");
    RemoveTree(run);
    RemoveTree(original);
    RemoveTree(converted);
    return correct;
}

}  // namespace bench
