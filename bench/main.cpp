// Vostrane's benchmark: the rewriting core against the least work the job needs, against
// `find -exec sed -i`, and against walking and reading alone, on generated Favorites trees.
// Every run works on a fresh copy of the same tree in a child process of its own, and every
// run's result is checked. See docs/benchmark.md.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line.h"
#include "favorites_tree.h"
#include "file_system.h"
#include "network_suffix.h"
#include "timing.h"
#include "tree_check.h"
#include "variants.h"

namespace bench {
namespace {

using fixtures::Form;

struct Options {
    std::vector<std::size_t> sizes = {1000, 10000, 100000};
    int repeat = 5;
    std::uint64_t seed = 20030415;
    std::string work = "vostrane-bench-work";
    std::size_t hugeMegabytes = 0;
    std::string writeTrees;   // only write the trees there, for profiling one variant by hand
    std::string variantKeys;  // the letters of the variants to run; empty: all of them
};

[[noreturn]] void Usage(const char* problem) {
    std::fprintf(
        stderr,
        "vostrane_bench: %s\n"
        "usage: vostrane_bench [--sizes N,N,...] [--repeat R] [--seed S] [--work DIR]"
        " [--huge-mb MB] [--variants KEYS] [--write-trees DIR]\n"
        "  --sizes    shortcut files per tree (default 1000,10000,100000)\n"
        "  --repeat   runs of every variant per size, interleaved (default 5)\n"
        "  --seed     seed of the generated trees (default 20030415)\n"
        "  --work     folder for the trees, emptied first (default ./vostrane-bench-work)\n"
        "  --huge-mb  also time one shortcut file of this many MB (default: none)\n"
        "  --variants the variants to run on the trees, by letter (default: all): more\n"
        "             rounds of fewer variants in the same time; must hold d, the floor\n"
        "  --write-trees  only write DIR/original and DIR/converted of the first size,\n"
        "             for running one variant alone: vostrane_bench --child"
        " convert|revert|floor|guarded|sed|read DIR/...\n",
        problem);
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) Usage(("missing value after " + option).c_str());
        const std::string value = argv[++i];
        try {
            if (option == "--sizes") {
                options.sizes = ParseSizes(value);
            } else if (option == "--repeat") {
                options.repeat = static_cast<int>(ParseCount(value));
            } else if (option == "--seed") {
                options.seed = ParseCount(value);
            } else if (option == "--work") {
                options.work = value;
            } else if (option == "--huge-mb") {
                options.hugeMegabytes = ParseCount(value);
            } else if (option == "--variants") {
                options.variantKeys = value;
            } else if (option == "--write-trees") {
                options.writeTrees = value;
            } else {
                Usage(("unknown option " + option).c_str());
            }
        } catch (const std::invalid_argument& error) {
            Usage((option + ": " + error.what()).c_str());
        }
    }
    if (options.repeat < 1) Usage("--repeat must be at least 1");
    return options;
}

// ---- child processes

struct ChildResult {
    bool exitedCleanly = false;
    std::string output;
};

ChildResult RunChild(const std::vector<std::string>& arguments) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(channel[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::perror(argv[0]);
        ::_exit(127);
    }
    ::close(channel[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

void RemoveTree(const std::string& path) {
    if (!RunChild({"rm", "-rf", path}).exitedCleanly)
        throw std::runtime_error("cannot remove " + path);
}

// Copies outside the timed region, then writes the copy back to disk so that the next run does
// not pay for it; nothing is dropped from the page cache.
void CopyTree(const std::string& from, const std::string& to) {
    RemoveTree(to);
    if (!RunChild({"cp", "-a", from, to}).exitedCleanly)
        throw std::runtime_error("cannot copy " + from);
    const int fd = ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

void WriteTree(const fixtures::FavoritesTree& tree, const std::string& root, Form form) {
    if (::mkdir(root.c_str(), 0755) != 0) throw std::runtime_error("cannot create " + root);
    tree.Write(root, form);
}

// ---- variants

enum class Runner { CoreConvert, CoreRevert, Floor, Sed, WalkAndRead, GuardedFloor };

struct Variant {
    char key;
    const char* name;
    Runner runner;
    Form base;   // the tree it starts from
    Form after;  // what the tree must hold afterwards
    bool writesNothing;
};

const Variant kVariants[] = {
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
constexpr std::size_t kVariantCount = sizeof kVariants / sizeof kVariants[0];
// Indexes into kVariants.
constexpr std::size_t kConvert = 0, kRevert = 1, kReconvert = 2, kFloor = 3, kSed = 4,
                      kWalkAndRead = 5, kGuardedFloor = 6;

const char* ChildName(Runner runner) {
    switch (runner) {
    case Runner::CoreConvert: return "convert";
    case Runner::CoreRevert: return "revert";
    case Runner::Floor: return "floor";
    case Runner::WalkAndRead: return "read";
    case Runner::Sed: return "sed";
    case Runner::GuardedFloor: return "guarded";
    }
    return "";
}

struct Sample {
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKiB = 0;
};

// Runs one variant on `root` in a child process and checks what it did; problems go to
// `problems`.
Sample RunVariant(const Variant& variant, const std::string& root, const std::string& self,
                  long expectedFiles, long expectedChanged, std::vector<std::string>& problems) {
    const ChildResult child = RunChild({self, "--child", ChildName(variant.runner), root});
    WorkReport report;
    if (!child.exitedCleanly || !ParseReport(child.output, report)) {
        problems.push_back("the child process failed: " + child.output);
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

int ChildMain(const std::string& name, const std::string& root) {
    const Variant* named =
        std::find_if(std::begin(kVariants), std::end(kVariants),
                     [&](const Variant& variant) { return ChildName(variant.runner) == name; });
    if (named == std::end(kVariants)) return 2;
    WorkReport report;
    switch (named->runner) {
    case Runner::CoreConvert: report = CoreConvertAll(root); break;
    case Runner::CoreRevert: report = CoreRevertAll(root); break;
    case Runner::Floor: report = FloorConvertAll(root, g_strNetworkSuffix); break;
    case Runner::WalkAndRead: report = WalkAndReadAll(root); break;
    case Runner::Sed: report = SedConvertAll(root, g_strNetworkSuffix); break;
    case Runner::GuardedFloor: report = GuardedFloorConvertAll(root, g_strNetworkSuffix); break;
    }
    // sed's peak is its own processes', taken from their rusage.
    if (named->runner != Runner::Sed) report.peakKiB = OwnPeakKiB();
    const std::string line = FormatReport(report);
    return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() ? 0 : 1;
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
    std::vector<std::vector<Sample>> samples = std::vector<std::vector<Sample>>(kVariantCount);
    Spread spreads[kVariantCount]{};
    long peakKiB[kVariantCount]{};
};

// The median over the rounds of variant `v`'s time divided by variant `against`'s in the same
// round: runs close in time share the machine's load, so this ratio drifts less than the ratio
// of the two medians. Wall time by default; CPU time shows what a variant itself does, without
// the waits for the disk and for other processes that the machine's load puts into wall time.
double PairedRatio(const SizeResult& result, std::size_t v, std::size_t against,
                   double Sample::*time = &Sample::seconds) {
    std::vector<double> ratios;
    for (std::size_t round = 0; round < result.samples[v].size(); ++round)
        ratios.push_back(result.samples[v][round].*time / result.samples[against][round].*time);
    return Summarise(ratios).median;
}

void PrintSizeTable(const SizeResult& result) {
    std::printf(
        "| Variant | Median (s) | Min–max (s) | µs per file | Files per s | × floor (d) "
        "| Peak memory (MiB) | CPU × floor (d) |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|\n");
    for (std::size_t v = 0; v < kVariantCount; ++v) {
        if (result.samples[v].empty()) continue;  // not chosen with --variants
        const Spread& s = result.spreads[v];
        std::printf("| (%c) %s | %.3f | %.3f–%.3f | %.1f | %s | %.2f | %.2f | %.2f |\n",
                    kVariants[v].key, kVariants[v].name, s.median, s.min, s.max,
                    s.median * 1e6 / result.shortcuts,
                    Grouped(static_cast<std::size_t>(result.shortcuts / s.median)).c_str(),
                    PairedRatio(result, v, kFloor), MiB(result.peakKiB[v]),
                    PairedRatio(result, v, kFloor, &Sample::cpuSeconds));
    }
    std::printf("\n");
}

void PrintTargets(const std::vector<SizeResult>& results) {
    std::printf("## Targets\n\n| Target |");
    for (const SizeResult& r : results) std::printf(" %s files |", Grouped(r.shortcuts).c_str());
    std::printf(" Met |\n|---|");
    for (std::size_t i = 0; i < results.size(); ++i) std::printf("--:|");
    std::printf(":-:|\n");

    auto ran = [&](std::size_t v) { return !results.front().samples[v].empty(); };
    auto ratioRow = [&](const char* label, std::size_t v, std::size_t against, double limit) {
        if (!ran(v) || !ran(against)) return;
        std::printf("| %s |", label);
        bool met = true;
        for (const SizeResult& r : results) {
            const double ratio = PairedRatio(r, v, against);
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

    for (std::size_t v : {kConvert, kRevert, kReconvert}) {
        if (!ran(v)) continue;
        std::printf("| peak memory of (%c) flat within 1 MiB |", kVariants[v].key);
        long low = std::numeric_limits<long>::max(), high = 0;
        for (const SizeResult& r : results) {
            low = std::min(low, r.peakKiB[v]);
            high = std::max(high, r.peakKiB[v]);
            std::printf(" %.2f MiB |", MiB(r.peakKiB[v]));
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

bool MeasureSize(const Options& options, const std::vector<std::size_t>& chosen, std::size_t size,
                 const std::string& work, const std::string& self, SizeResult& result) {
    const fixtures::FavoritesTree tree(size, options.seed, g_strNetworkSuffix);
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
    for (int repetition = 0; repetition < options.repeat; ++repetition) {
        for (std::size_t step = 0; step < chosen.size(); ++step) {
            // Rotate the order so that no variant always runs right after the same one.
            const std::size_t v =
                chosen[(step + static_cast<std::size_t>(repetition)) % chosen.size()];
            const Variant& variant = kVariants[v];
            CopyTree(variant.base == Form::Original ? original : converted, run);
            std::map<std::string, Stamp> before;
            if (variant.writesNothing) before = TakeStamps(run);

            std::vector<std::string> problems;
            const Sample sample = RunVariant(variant, run, self, static_cast<long>(size),
                                             static_cast<long>(tree.RoutedCount()), problems);
            for (std::string& problem : CheckTree(run, tree, variant.after))
                problems.push_back(std::move(problem));
            if (variant.writesNothing)
                for (std::string& problem : CompareStamps(before, TakeStamps(run)))
                    problems.push_back(std::move(problem));
            correct = Report(Grouped(size) + " files, (" + variant.key + ") run " +
                                 std::to_string(repetition + 1),
                             problems) &&
                      correct;
            result.samples[v].push_back(sample);
        }
    }
    RemoveTree(run);
    RemoveTree(original);
    RemoveTree(converted);

    for (std::size_t v : chosen) {
        std::vector<double> seconds;
        for (const Sample& sample : result.samples[v]) {
            seconds.push_back(sample.seconds);
            result.peakKiB[v] = std::max(result.peakKiB[v], sample.peakKiB);
        }
        result.spreads[v] = Summarise(seconds);
    }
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

bool MeasureHugeFile(const Options& options, const std::string& work, const std::string& self) {
    const fixtures::HugeShortcut huge =
        fixtures::MakeHugeShortcut(options.hugeMegabytes << 20, g_strNetworkSuffix);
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
    for (std::size_t v : {kConvert, kRevert, kFloor, kWalkAndRead}) {
        const Variant& variant = kVariants[v];
        CopyTree(variant.base == Form::Original ? original : converted, run);
        std::vector<std::string> problems;
        const bool routed = variant.after == Form::Converted;
        const Sample sample = RunVariant(variant, run, self, 1, 1, problems);
        for (std::string& problem : CheckRepeatedBlocks(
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
    std::string keys;
    for (const Variant& variant : kVariants) keys += variant.key;
    if (options.variantKeys.find_first_not_of(keys) != std::string::npos)
        Usage(("--variants takes letters among " + keys).c_str());
    // Indexes into kVariants of the variants asked for, in the table's order.
    std::vector<std::size_t> chosen;
    for (std::size_t v = 0; v < kVariantCount; ++v)
        if (options.variantKeys.empty() ||
            options.variantKeys.find(kVariants[v].key) != std::string::npos)
            chosen.push_back(v);
    if (std::find(chosen.begin(), chosen.end(), kFloor) == chosen.end())
        Usage("--variants must hold d, the floor the ratios are taken against");
    if (::mkdir(options.work.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + options.work);
    char* resolved = ::realpath(options.work.c_str(), nullptr);
    if (!resolved) throw std::runtime_error("cannot resolve " + options.work);
    const std::string work = resolved;
    std::free(resolved);
    if (work.find(".url") != std::string::npos || work.find(".URL") != std::string::npos)
        throw std::runtime_error("--work must not hold \".url\": every file would be a shortcut");

    struct utsname machine {};
    ::uname(&machine);
    std::printf(
        "# Vostrane benchmark\n\n"
        "- Machine: %s %s %s, %ld CPUs, load average at start %s\n"
        "- Trees in %s (%s); page cache warm: each run gets a fresh copy made just before "
        "it (and written back to disk), nothing is dropped\n"
        "- Seed %llu, %d interleaved runs per variant and size; suffix \"%s\"\n"
        "- Each run in a child process of its own, timed there around the walk ((e): from "
        "starting find to its end); peak memory is the child's own (VmHWM; for (e) the "
        "largest of find and sed)\n"
        "- × floor (d) and the targets: the median over the rounds of the ratio of two "
        "runs of the same round; CPU × floor (d) the same for the child's user and system "
        "time ((e): find's and its sed processes')\n\n",
        machine.sysname, machine.release, machine.machine, ::sysconf(_SC_NPROCESSORS_ONLN),
        LoadAverage().c_str(), work.c_str(), FileSystemName(work).c_str(),
        static_cast<unsigned long long>(options.seed), options.repeat, g_strNetworkSuffix.c_str());
    std::fflush(stdout);

    // The file this process runs, even when a build replaces the program meanwhile.
    const std::string self = "/proc/self/exe";
    bool correct = true;
    std::vector<SizeResult> results(options.sizes.size());
    for (std::size_t i = 0; i < options.sizes.size(); ++i)
        correct = MeasureSize(options, chosen, options.sizes[i], work, self, results[i]) && correct;
    PrintTargets(results);
    if (options.hugeMegabytes > 0) correct = MeasureHugeFile(options, work, self) && correct;
    std::printf("Every result %s.\n", correct ? "was correct" : "was NOT correct (see stderr)");
    return correct ? 0 : 1;
}

int WriteTreesOnly(const Options& options) {
    const fixtures::FavoritesTree tree(options.sizes.front(), options.seed, g_strNetworkSuffix);
    if (::mkdir(options.writeTrees.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + options.writeTrees);
    WriteTree(tree, options.writeTrees + "/original", Form::Original);
    WriteTree(tree, options.writeTrees + "/converted", Form::Converted);
    return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") return bench::ChildMain(argv[2], argv[3]);
    try {
        const bench::Options options = bench::ParseOptions(argc, argv);
        if (!options.writeTrees.empty()) return bench::WriteTreesOnly(options);
        return bench::BenchMain(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vostrane_bench: %s\n", error.what());
        return 2;
    }
}
