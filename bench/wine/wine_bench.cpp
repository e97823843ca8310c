// Vostrane under Wine, on the benchmark's generated Favorites trees: the program from the click
// on "Mirel化" to its result box, the same core called directly in this process, and the least
// Win32 calls the job needs, each way on a fresh tree, in rounds. The program's own share is
// taken inside each of its runs (see ShareOutsideWrites). Run it in the end-to-end tests' Wine
// session (scripts/wine/session.sh, wine-run.sh); see docs/benchmark.md.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "e2e_driver.h"
#include "generated_tree.h"
#include "floor_rewrite.h"
#include "keyed.h"
#include "vostrane/rewriter.h"
#include "timing.h"
#include "tree_check.h"

namespace {

using bench::Clock;
using bench::SecondsSince;
using fixtures::Form;
using fixtures::kNetworkSuffix;

constexpr DWORD kResultTimeoutMs = 30 * 60 * 1000;

std::string ReadWhole(const std::string& path) {
    const HANDLE file = ::CreateFileW(e2e::Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(missing)";
    std::string bytes(::GetFileSize(file, nullptr), '\0');
    DWORD got = 0;
    if (!bytes.empty())
        ::ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr);
    ::CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

// Seconds from the first to the last write of a convert: the spread of the modification times
// of the files whose bytes it changes (each is a copy written once and moved into place).
double WriteSpan(const fixtures::GeneratedTree& tree, const std::string& root) {
    ULONGLONG first = ~0ull, last = 0;
    for (const fixtures::TreeEntry& entry : tree.Entries()) {
        const fixtures::FileForms forms = tree.FormsOf(entry);
        if (forms.original == forms.converted) continue;
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!::GetFileAttributesExW(
                e2e::Wide(fixtures::PathBelow(root, entry.relativePath)).c_str(),
                GetFileExInfoStandard, &data))
            continue;
        const ULONGLONG written = static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime)
                                      << 32 |
                                  data.ftLastWriteTime.dwLowDateTime;
        first = std::min(first, written);
        last = std::max(last, written);
    }
    return last > first ? static_cast<double>(last - first) / 1e7 : 0;
}

// One click on "Mirel化" in a freshly started program; the seconds until its result box shows.
// Every look of the driver's is a request to the wineserver, which serves the program's own
// file calls too: looking every few milliseconds slowed a 10,000-file command by up to a few
// per cent. So the driver looks every `pollMs` whether the main window is still enabled (the
// box disables it as it is created), and takes the box to have come half-way between the last
// look that saw none and the first that did: within `pollMs` / 2.
double TimeClickToResult(DWORD pollMs, std::string& boxText) {
    e2e::Program program;
    const Clock::time_point start = Clock::now();
    program.Click(e2e::kConvertButton);
    double lastLookWithout = 0;
    while (::IsWindowEnabled(program.MainWindow())) {
        if (program.HasExited()) throw e2e::DriverError("the program ended during the command");
        if (SecondsSince(start) * 1000 > kResultTimeoutMs)
            throw e2e::DriverError("no result box in time");
        lastLookWithout = SecondsSince(start);
        ::Sleep(pollMs);
    }
    double firstLookWith = SecondsSince(start);
    // Disabled but not yet shown: from here on the wait is a few milliseconds at most.
    while (program.CountVisibleDialogs() < 2) {
        ::Sleep(1);
        lastLookWithout = firstLookWith;
        firstLookWith = SecondsSince(start);
    }
    boxText = program.ReadAndDismissBox().text;
    program.Click(e2e::kExitButton);
    program.WaitForExit();
    return (lastLookWithout + firstLookWith) / 2;
}

// The floor, in wide Win32 calls on UTF-8 paths as the core holds them: list, read each shortcut
// file whole, and with `rewrite`, when its bytes change, write a temporary copy in one write and
// move it over the file.
void LeastCalls(const std::string& folder, bool rewrite, std::string& original,
                std::string& rewritten) {
    WIN32_FIND_DATAW entry;
    const HANDLE search = ::FindFirstFileW(e2e::Wide(folder + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = e2e::Utf8(entry.cFileName);
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            LeastCalls(path, rewrite, original, rewritten);
            continue;
        }
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".url") != 0) continue;
        original = ReadWhole(path);
        if (!rewrite || !bench::FloorConvertText(original, kNetworkSuffix, rewritten) ||
            rewritten == original)
            continue;
        const std::string temporary = path + ".tmp";
        const HANDLE copy = ::CreateFileW(e2e::Wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        ::WriteFile(copy, rewritten.data(), static_cast<DWORD>(rewritten.size()), &written,
                    nullptr);
        ::CloseHandle(copy);
        ::MoveFileExW(e2e::Wide(temporary).c_str(), e2e::Wide(path).c_str(),
                      MOVEFILE_REPLACE_EXISTING);
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
}

double TimeLeastCalls(const std::string& root, bool rewrite) {
    std::string original, rewritten;
    const Clock::time_point start = Clock::now();
    LeastCalls(root, rewrite, original, rewritten);
    return SecondsSince(start);
}

double TimeCoreDirectly(const std::string& root, int& rewritten, int& failures) {
    vostrane::Rewriter rewriter;
    const Clock::time_point start = Clock::now();
    const vostrane::BatchTotals totals = rewriter.RewriteFolder(root, vostrane::Direction::Convert);
    const double seconds = SecondsSince(start);
    failures = totals.failed;
    rewritten = totals.changed;
    return seconds;
}

enum class Runner { Program, Core, LeastCalls, WalkAndRead };

struct Way {
    std::string_view key;
    const char* name;
    Runner runner;
    Form base;   // the tree it starts from
    Form after;  // what the tree must hold afterwards
};

// In the order of the tables.
constexpr Way kWays[] = {
    {"program", "program, click to result box", Runner::Program, Form::Original, Form::Converted},
    {"core", "core called directly", Runner::Core, Form::Original, Form::Converted},
    {"least", "least Win32 calls", Runner::LeastCalls, Form::Original, Form::Converted},
    {"core-again", "core, nothing to change", Runner::Core, Form::Converted, Form::Converted},
    {"read", "walk and read only", Runner::WalkAndRead, Form::Original, Form::Original},
};

// The ratios and the program's share are taken between these.
constexpr const Way& kProgram = bench::Keyed(kWays, "program");
constexpr const Way& kCore = bench::Keyed(kWays, "core");
constexpr const Way& kLeast = bench::Keyed(kWays, "least");
constexpr const Way& kCoreAgain = bench::Keyed(kWays, "core-again");
constexpr const Way& kWalkAndRead = bench::Keyed(kWays, "read");

struct Round {
    std::map<std::string_view, double> seconds;    // by key
    std::map<std::string_view, double> writeSpan;  // of the ways that write
    double Seconds(const Way& way) const { return seconds.at(way.key); }
    double WriteSpan(const Way& way) const { return writeSpan.at(way.key); }
};

// One run of one way on a fresh tree; a wrong result goes to `problem`.
void RunWay(const Way& w, const fixtures::GeneratedTree& tree, const std::string& root,
            DWORD pollMs, Round& round, std::string& problem) {
    e2e::PrefixFavorites favorites;  // emptied now and again when done
    tree.Write(root, w.base);
    const int expectedCount = w.base == w.after ? 0 : static_cast<int>(tree.RoutedCount());
    switch (w.runner) {
    case Runner::Program: {
        std::string boxText;
        round.seconds[w.key] = TimeClickToResult(pollMs, boxText);
        if (boxText != e2e::RewrittenMessage(expectedCount)) problem = "the box said: " + boxText;
        break;
    }
    case Runner::Core: {
        int rewritten = 0, failures = 0;
        round.seconds[w.key] = TimeCoreDirectly(root, rewritten, failures);
        if (rewritten != expectedCount || failures != 0)
            problem = "the core rewrote " + std::to_string(rewritten) + " files, " +
                      std::to_string(failures) + " failed";
        break;
    }
    case Runner::LeastCalls: round.seconds[w.key] = TimeLeastCalls(root, true); break;
    case Runner::WalkAndRead: round.seconds[w.key] = TimeLeastCalls(root, false); break;
    }
    if (w.base != w.after) round.writeSpan[w.key] = WriteSpan(tree, root);
    for (const std::string& wrong : fixtures::CheckTree(root, tree, w.after))
        problem += " " + wrong;
}

// The median (min–max) over the rounds of a value taken within each round.
template <typename Value>
bench::Spread OverRounds(const std::vector<Round>& rounds, Value value) {
    std::vector<double> values;
    for (const Round& round : rounds) values.push_back(value(round));
    return bench::Summarise(values);
}

std::string Show(const bench::Spread& spread, const char* format) {
    char text[96];
    const std::string f = std::string(format) + " (" + format + "–" + format + ")";
    std::snprintf(text, sizeof text, f.c_str(), spread.median, spread.min, spread.max);
    return text;
}

// What the program adds to a batch, timed inside its own run: its click-to-box time less the
// spread of its writes, less the same for the core called directly in the same round (whose
// time outside its writes is the core's own work on the files before the first write and
// after the last). It holds the shell's look-up of the Favorites folder, the folder lock, the
// result box and the click's way to the handler; a cost per file would show in the ratio of
// the two write spans instead.
double ShareOutsideWrites(const Round& r) {
    return (r.Seconds(kProgram) - r.WriteSpan(kProgram)) - (r.Seconds(kCore) - r.WriteSpan(kCore));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes = {1000, 10000};
    bench::Rounds rounds;
    DWORD pollMs = 50;
    CLI::App app(
        "Vostrane.exe and its core under Wine, against the least Win32 calls the job "
        "needs (docs/benchmark.md)",
        "vostrane_wine_bench");
    bench::AddSizesOption(app, sizes);
    bench::AddRoundOptions(app, rounds);
    app.add_option("--poll-ms", pollMs, "how often to look for the result box, in milliseconds")
        ->check(bench::kAtLeastOne)
        ->capture_default_str();
    if (const std::optional<int> status = bench::ParseCommandLine(app, argc, argv)) return *status;

    bool correct = true;
    std::vector<std::vector<Round>> results;
    try {
        // In UTF-8, as the core is given it.
        const std::string root = e2e::Utf8(e2e::FavoritesFolder());
        for (std::size_t size : sizes) {
            const fixtures::GeneratedTree tree(size, rounds.seed, kNetworkSuffix);
            std::vector<Round> runs(rounds.repeat);
            for (std::size_t run = 0; run < rounds.repeat; ++run) {
                // Rotate the order, so that none always meets another's write-back.
                for (std::size_t step = 0; step < std::size(kWays); ++step) {
                    const Way& way = kWays[(step + run) % std::size(kWays)];
                    std::string problem;
                    RunWay(way, tree, root, pollMs, runs[run], problem);
                    if (!problem.empty()) {
                        std::fprintf(stderr, "INCORRECT %lu files, %s: %s\n",
                                     static_cast<unsigned long>(size), way.name, problem.c_str());
                        correct = false;
                    }
                }
            }
            results.push_back(std::move(runs));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vostrane_wine_bench: %s\n", error.what());
        return 2;
    }

    std::printf("Seconds, median (min–max) of %lu rounds:\n\n| Shortcut files |",
                static_cast<unsigned long>(rounds.repeat));
    for (const Way& way : kWays) std::printf(" %s |", way.name);
    std::printf("\n|--:|");
    for (std::size_t i = 0; i < std::size(kWays); ++i) std::printf("--:|");
    std::printf("\n");
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        std::printf("| %lu |", static_cast<unsigned long>(sizes[s]));
        for (const Way& way : kWays)
            std::printf(
                " %s |",
                Show(OverRounds(results[s], [&](const Round& r) { return r.Seconds(way); }), "%.3f")
                    .c_str());
        std::printf("\n");
    }

    std::printf(
        "\nWithin each round, median (min–max) over the rounds:\n\n"
        "| Shortcut files | core ÷ least calls | nothing to change ÷ walk and read "
        "| program's writes ÷ core's writes (span) | program's own share (s) |\n"
        "|--:|--:|--:|--:|--:|\n");
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const std::vector<Round>& runs = results[s];
        const bench::Spread core =
            OverRounds(runs, [](const Round& r) { return r.Seconds(kCore) / r.Seconds(kLeast); });
        const bench::Spread again = OverRounds(
            runs, [](const Round& r) { return r.Seconds(kCoreAgain) / r.Seconds(kWalkAndRead); });
        const bench::Spread spans = OverRounds(runs, [](const Round& r) {
            return r.WriteSpan(kCore) > 0 ? r.WriteSpan(kProgram) / r.WriteSpan(kCore) : 1.0;
        });
        const bench::Spread share = OverRounds(runs, ShareOutsideWrites);
        std::printf("| %lu | %s | %s | %s | %s |\n", static_cast<unsigned long>(sizes[s]),
                    Show(core, "%.2f").c_str(), Show(again, "%.2f").c_str(),
                    Show(spans, "%.2f").c_str(), Show(share, "%.3f").c_str());
    }
    std::printf("\nEvery result %s.\n", correct ? "was correct" : "was NOT correct");
    return correct ? 0 : 1;
}
