// Vostrane's benchmark: the rewriting core against the least work the job needs, against
// `find -exec sed -i`, and against walking and reading alone, on generated Favorites trees.
// Every run works on a fresh copy of the same tree in a child process of its own, and every
// run's result is checked. See docs/benchmark.md.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "command_line.h"
#include "generated_tree.h"
#include "file_find.h"
#include "keyed.h"
#include "line_rules.h"
#include "timing.h"
#include "tree_check.h"
#include "variants.h"

namespace bench {
namespace {

using fixtures::Form;
using fixtures::kNetworkSuffix;

struct Options {
    std::vector<std::size_t> sizes = {1000, 10000, 100000};
    Rounds rounds;
    std::string work = "vostrane-bench-work";
    std::size_t hugeMegabytes = 0;
    std::string writeTrees;   // only write the trees there, for profiling one variant by hand
    std::string variantKeys;  // the letters of the variants to run; empty: all of them
    std::string tsv;          // where each run's figures go, one line each; empty: nowhere
};

// ---- variants

struct Variant {
    char key;
    const char* name;
    Runner runner;
    Form base;   // the tree it starts from
    Form after;  // what the tree must hold afterwards
    bool writesNothing;
};

constexpr Variant kVariants[] = {
    {'a', "convert all (core)", Runner::CoreConvert, Form::Original, Form::Converted, false},
    {'b', "revert all (core)", Runner::CoreRevert, Form::Converted, Form::Reverted, false},
    {'c', "convert again, nothing to change (core)", Runner::CoreConvert, Form::Converted,
     Form::Converted, true},
    {'d', "floor: read, rewrite, temp + rename", Runner::Floor, Form::Original, Form::Converted,
     false},
    {'e', "find -exec sed -i {} +", Runner::Sed, Form::Original, Form::Converted, false},
    {'f', "walk and read only", Runner::WalkAndRead, Form::Original, Form::Original, true},
    {'g', "floor keeping what the core keeps: unnamed copy, mode, ACL", Runner::GuardedFloor,
     Form::Original, Form::Converted, false},
};

// The ratios and targets are taken between these.
constexpr const Variant& kConvert = Keyed(kVariants, 'a');
constexpr const Variant& kRevert = Keyed(kVariants, 'b');
constexpr const Variant& kReconvert = Keyed(kVariants, 'c');
constexpr const Variant& kFloor = Keyed(kVariants, 'd');
constexpr const Variant& kSed = Keyed(kVariants, 'e');
constexpr const Variant& kWalkAndRead = Keyed(kVariants, 'f');
constexpr const Variant& kGuardedFloor = Keyed(kVariants, 'g');

std::string VariantKeys() {
    std::string keys;
    for (const Variant& variant : kVariants) keys += variant.key;
    return keys;
}

// The value of --variants: letters of the table, the floor among them.
std::string CheckVariantKeys(const std::string& keys) {
    if (keys.find_first_not_of(VariantKeys()) != std::string::npos)
        return "letters among " + VariantKeys();
    if (keys.find(kFloor.key) == std::string::npos)
        return std::string("must hold ") + kFloor.key + ", the floor the ratios are taken against";
    return "";
}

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

// ---- child processes

void RunTool(const std::vector<std::string>& commandLine) {
    const ChildOutcome tool =
        RunToEnd(commandLine.front(), {commandLine.begin() + 1, commandLine.end()});
    if (tool.status != 0)
        throw std::runtime_error(commandLine.front() + " failed: " + tool.out + tool.err);
}

void RemoveTree(const std::string& path) { RunTool({"rm", "-rf", path}); }

// Copies outside the timed region, then writes the copy back to disk so that the next run does
// not pay for it; nothing is dropped from the page cache.
void CopyTree(const std::string& from, const std::string& to) {
    RemoveTree(to);
    RunTool({"cp", "-a", from, to});
    const int fd = ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

void WriteTree(const fixtures::GeneratedTree& tree, const std::string& root, Form form) {
    if (::mkdir(root.c_str(), 0755) != 0) throw std::runtime_error("cannot create " + root);
    tree.Write(root, form);
}

struct Sample {
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKiB = 0;
};

// Runs one variant on `root` in a child process and checks what it did; problems go to
// `problems`.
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

// ---- statistics and output

std::string Grouped(std::size_t value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return digits;
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

double MiB(long kib) { return kib / 1024.0; }

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string FileSystemName(const std::string& path) {
    struct statfs status {};
    if (::statfs(path.c_str(), &status) != 0) return "unknown";
    switch (static_cast<unsigned long>(status.f_type)) {
    case 0xEF53: return "ext4";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x01021994: return "tmpfs";
    case 0x794C7630: return "overlayfs";
    default: return Format("type %.0f", static_cast<double>(status.f_type));
    }
}

struct SizeResult {
    std::size_t shortcuts = 0;
    // The runs of each variant asked for, round by round, by key.
    std::map<char, std::vector<Sample>> samples;

    bool Ran(const Variant& variant) const { return samples.count(variant.key) > 0; }
    const std::vector<Sample>& Of(const Variant& variant) const { return samples.at(variant.key); }
    long PeakKiB(const Variant& variant) const {
        long peak = 0;
        for (const Sample& sample : Of(variant)) peak = std::max(peak, sample.peakKiB);
        return peak;
    }
};

// The median over the rounds of `variant`'s time divided by `against`'s in the same round: runs
// close in time share the machine's load, so this ratio drifts less than the ratio of the two
// medians. Wall time by default; CPU time shows what a variant itself does, without the waits
// for the disk and for other processes that the machine's load puts into wall time.
double PairedRatio(const SizeResult& result, const Variant& variant, const Variant& against,
                   double Sample::*time = &Sample::seconds) {
    const std::vector<Sample>& samples = result.Of(variant);
    const std::vector<Sample>& yardstick = result.Of(against);
    std::vector<double> ratios;
    for (std::size_t round = 0; round < samples.size(); ++round)
        ratios.push_back(samples[round].*time / yardstick[round].*time);
    return Summarise(ratios).median;
}

void PrintSizeTable(const SizeResult& result) {
    std::printf(
        "| Variant | Median (s) | Min–max (s) | µs per file | Files per s | × floor (d) "
        "| Peak memory (MiB) | CPU × floor (d) |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const Variant& variant : kVariants) {
        if (!result.Ran(variant)) continue;
        std::vector<double> seconds;
        for (const Sample& sample : result.Of(variant)) seconds.push_back(sample.seconds);
        const Spread s = Summarise(seconds);
        std::printf("| (%c) %s | %.3f | %.3f–%.3f | %.1f | %s | %.2f | %.2f | %.2f |\n",
                    variant.key, variant.name, s.median, s.min, s.max,
                    s.median * 1e6 / result.shortcuts,
                    Grouped(static_cast<std::size_t>(result.shortcuts / s.median)).c_str(),
                    PairedRatio(result, variant, kFloor), MiB(result.PeakKiB(variant)),
                    PairedRatio(result, variant, kFloor, &Sample::cpuSeconds));
    }
    std::printf("\n");
}

void PrintTargets(const std::vector<SizeResult>& results) {
    std::printf("## Targets\n\n| Target |");
    for (const SizeResult& r : results) std::printf(" %s files |", Grouped(r.shortcuts).c_str());
    std::printf(" Met |\n|---|");
    for (std::size_t i = 0; i < results.size(); ++i) std::printf("--:|");
    std::printf(":-:|\n");

    const SizeResult& first = results.front();
    auto ratioRow = [&](const char* label, const Variant& variant, const Variant& against,
                        double limit) {
        if (!first.Ran(variant) || !first.Ran(against)) return;
        std::printf("| %s |", label);
        bool met = true;
        for (const SizeResult& r : results) {
            const double ratio = PairedRatio(r, variant, against);
            met = met && ratio <= limit;
            std::printf(" %.2f× |", ratio);
        }
        std::printf(" %s |\n", met ? "yes" : "no");
    };
    ratioRow("(a) within 1.10× of the floor (d)", kConvert, kFloor, 1.10);
    ratioRow("(b) within 1.10× of the floor (d)", kRevert, kFloor, 1.10);
    ratioRow("(a) ahead of sed (e): (a) ÷ (e) below 1", kConvert, kSed, 1.0);
    ratioRow("(b) ahead of sed (e): (b) ÷ (e) below 1", kRevert, kSed, 1.0);
    ratioRow("(c) within 1.5× of walking and reading (f)", kReconvert, kWalkAndRead, 1.5);
    ratioRow("(a) within 1.10× of the floor keeping what the core keeps (g)", kConvert,
             kGuardedFloor, 1.10);
    ratioRow("(b) within 1.10× of the floor keeping what the core keeps (g)", kRevert,
             kGuardedFloor, 1.10);

    for (const Variant* variant : {&kConvert, &kRevert, &kReconvert}) {
        if (!first.Ran(*variant)) continue;
        std::printf("| peak memory of (%c) flat within 1 MiB |", variant->key);
        long low = std::numeric_limits<long>::max(), high = 0;
        for (const SizeResult& r : results) {
            low = std::min(low, r.PeakKiB(*variant));
            high = std::max(high, r.PeakKiB(*variant));
            std::printf(" %.2f MiB |", MiB(r.PeakKiB(*variant)));
        }
        std::printf(" %s |\n", high - low <= 1024 ? "yes" : "no");
    }
    std::printf("\n");
}

// ---- the runs

bool Report(const std::string& what, const std::vector<std::string>& problems) {
    for (const std::string& problem : problems)
        std::fprintf(stderr, "INCORRECT %s: %s\n", what.c_str(), problem.c_str());
    return problems.empty();
}

// Every timed run on a tree as a line of tab-separated values under a header line, written as
// it ends, for scripts such as bench/compare_builds.sh (--tsv); nothing without a path.
class RunLog {
public:
    explicit RunLog(const std::string& path) {
        if (path.empty()) return;
        m_file.open(path, std::ios::trunc);
        m_file << "files\tround\tvariant\tseconds\tcpu_seconds\tpeak_kib\n";
        if (!m_file) throw std::runtime_error("cannot write " + path);
    }

    void Add(std::size_t files, std::size_t round, const Variant& variant, const Sample& sample) {
        if (!m_file.is_open()) return;
        char line[160];
        std::snprintf(line, sizeof line, "%zu\t%zu\t%c\t%.9f\t%.6f\t%ld\n", files, round,
                      variant.key, sample.seconds, sample.cpuSeconds, sample.peakKiB);
        m_file << line << std::flush;
        if (!m_file) throw std::runtime_error("cannot write the --tsv file");
    }

private:
    std::ofstream m_file;
};

bool MeasureSize(const Options& options, const std::vector<const Variant*>& chosen,
                 std::size_t size, const std::string& work, RunLog& log, SizeResult& result) {
    const fixtures::GeneratedTree tree(size, options.rounds.seed, kNetworkSuffix);
    const std::string run = work + "/run";
    if (run.size() + 1 + tree.DeepestFolderPathLength() + 4 >= vostrane::fs::kMaxPatternLength)
        throw std::runtime_error("--work is too long a path for the deepest folder's pattern");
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
    for (std::size_t round = 0; round < options.rounds.repeat; ++round) {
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
            correct = Report(Grouped(size) + " files, (" + variant.key + ") run " +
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

bool MeasureHugeFile(const Options& options, const std::string& work) {
    const fixtures::HugeShortcut huge =
        fixtures::MakeHugeShortcut(options.hugeMegabytes << 20, kNetworkSuffix);
    const std::string original = work + "/huge-original", converted = work + "/huge-converted",
                      run = work + "/run";
    WriteHugeFile(original, huge.originalBlock, huge.blockCount);
    WriteHugeFile(converted, huge.convertedBlock, huge.blockCount);
    const double megabytes = static_cast<double>(huge.originalBlock.size() * huge.blockCount) / 1e6;
    std::printf(
        "## One huge shortcut file\n\nOne file of %.0f MB (%.0f MB converted), "
        "one run each.\n\n| Variant | Time (s) | Peak memory (MiB) |\n|---|--:|--:|\n",
        megabytes, static_cast<double>(huge.convertedBlock.size() * huge.blockCount) / 1e6);

    bool correct = true;
    for (const Variant* timed : {&kConvert, &kRevert, &kFloor, &kWalkAndRead}) {
        const Variant& variant = *timed;
        CopyTree(variant.base == Form::Original ? original : converted, run);
        std::vector<std::string> problems;
        const bool routed = variant.after == Form::Converted;
        const Sample sample = RunVariant(variant, run, 1, 1, problems);
        for (std::string& problem : fixtures::CheckRepeatedBlocks(
                 run + "/huge.url", routed ? huge.convertedBlock : huge.originalBlock,
                 huge.blockCount))
            problems.push_back(std::move(problem));
        correct = Report(std::string("huge file, (") + variant.key + ")", problems) && correct;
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

int BenchMain(const Options& options) {
    // The variants asked for, in the table's order.
    std::vector<const Variant*> chosen;
    for (const Variant& variant : kVariants)
        if (options.variantKeys.empty() ||
            options.variantKeys.find(variant.key) != std::string::npos)
            chosen.push_back(&variant);
    if (::mkdir(options.work.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + options.work);
    char* resolved = ::realpath(options.work.c_str(), nullptr);
    if (!resolved) throw std::runtime_error("cannot resolve " + options.work);
    const std::string work = resolved;
    std::free(resolved);
    if (vostrane::IsShortcutFilePath(work))
        throw std::runtime_error("--work must not name a shortcut file: every file would be one");

    struct utsname machine {};
    ::uname(&machine);
    std::printf(
        "# Vostrane benchmark\n\n"
        "- Machine: %s %s %s, %ld CPUs, load average at start %s\n"
        "- Trees in %s (%s); page cache warm: each run gets a fresh copy made just before "
        "it (and written back to disk), nothing is dropped\n"
        "- Seed %llu, %zu interleaved runs per variant and size; suffix \"%s\"\n"
        "- Each run in a child process of its own, timed there around the walk ((e): from "
        "starting find to its end); peak memory is the child's own (VmHWM; for (e) the "
        "largest of find and sed)\n"
        "- × floor (d) and the targets: the median over the rounds of the ratio of two "
        "runs of the same round; CPU × floor (d) the same for the child's user and system "
        "time ((e): find's and its sed processes')\n\n",
        machine.sysname, machine.release, machine.machine, ::sysconf(_SC_NPROCESSORS_ONLN),
        LoadAverage().c_str(), work.c_str(), FileSystemName(work).c_str(),
        static_cast<unsigned long long>(options.rounds.seed), options.rounds.repeat,
        kNetworkSuffix.c_str());
    std::fflush(stdout);

    RunLog log(options.tsv);
    bool correct = true;
    std::vector<SizeResult> results(options.sizes.size());
    for (std::size_t i = 0; i < options.sizes.size(); ++i)
        correct = MeasureSize(options, chosen, options.sizes[i], work, log, results[i]) && correct;
    PrintTargets(results);
    if (options.hugeMegabytes > 0) correct = MeasureHugeFile(options, work) && correct;
    std::printf("Every result %s.\n", correct ? "was correct" : "was NOT correct (see stderr)");
    return correct ? 0 : 1;
}

int WriteTreesOnly(const Options& options) {
    const fixtures::GeneratedTree tree(options.sizes.front(), options.rounds.seed, kNetworkSuffix);
    if (::mkdir(options.writeTrees.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + options.writeTrees);
    WriteTree(tree, options.writeTrees + "/original", Form::Original);
    WriteTree(tree, options.writeTrees + "/converted", Form::Converted);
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
