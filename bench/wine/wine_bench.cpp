// Vostrane under Wine, on the benchmark's generated Favorites trees: the program from the click
// on "Mirel化" to its result box, the same core called directly in this process, and the least
// Win32 calls the job needs, each way on a fresh tree, in rounds. The program's own share is
// taken inside each of its runs (see ShareOutsideWrites). Run it in the end-to-end tests' Wine
// session (scripts/wine/session.sh, wine-run.sh); see docs/benchmark.md.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line.h"
#include "e2e_driver.h"
#include "rewriter.h"
#include "favorites_tree.h"
#include "floor_rewrite.h"
#include "network_suffix.h"
#include "timing.h"

namespace {

using bench::Clock;
using bench::SecondsSince;
using fixtures::Form;

constexpr DWORD kResultTimeoutMs = 30 * 60 * 1000;

std::string WindowsPath(const std::string& root, const fixtures::TreeEntry& entry) {
    std::string path = root + "\\" + entry.relativePath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string ReadWhole(const std::string& path) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(missing)";
    std::string bytes(::GetFileSize(file, nullptr), '\0');
    DWORD got = 0;
    if (!bytes.empty())
        ::ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr);
    ::CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

// How many files of the tree do not hold their bytes in `form`.
std::size_t CountWrongFiles(const fixtures::FavoritesTree& tree, const std::string& root,
                            Form form) {
    std::size_t wrong = 0;
    for (const fixtures::TreeEntry& entry : tree.Entries())
        if (ReadWhole(WindowsPath(root, entry)) != tree.FormsOf(entry).In(form)) ++wrong;
    return wrong;
}

// Seconds from the first to the last write of a convert: the spread of the modification times
// of the files whose bytes it changes (each is a copy written once and moved into place).
double WriteSpan(const fixtures::FavoritesTree& tree, const std::string& root) {
    ULONGLONG first = ~0ull, last = 0;
    for (const fixtures::TreeEntry& entry : tree.Entries()) {
        const fixtures::FileForms forms = tree.FormsOf(entry);
        if (forms.original == forms.converted) continue;
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!::GetFileAttributesExA(WindowsPath(root, entry).c_str(), GetFileExInfoStandard, &data))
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

// The floor, in Win32 calls: list, read each shortcut file whole, and with `rewrite`, when its
// bytes change, write a temporary copy in one write and move it over the file.
void LeastCalls(const std::string& folder, bool rewrite, std::string& original,
                std::string& rewritten) {
    WIN32_FIND_DATAA entry;
    const HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            LeastCalls(path, rewrite, original, rewritten);
            continue;
        }
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".url") != 0) continue;
        original = ReadWhole(path);
        if (!rewrite || !bench::FloorConvertText(original, g_strNetworkSuffix, rewritten) ||
            rewritten == original)
            continue;
        const std::string temporary = path + ".tmp";
        const HANDLE copy = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        ::WriteFile(copy, rewritten.data(), static_cast<DWORD>(rewritten.size()), &written,
                    nullptr);
        ::CloseHandle(copy);
        ::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    } while (::FindNextFileA(search, &entry));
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
    const vostrane::BatchTotals totals = rewriter.RewriteTree(root, vostrane::Direction::Convert);
    const double seconds = SecondsSince(start);
    failures = totals.failed;
    rewritten = totals.changed;
    return seconds;
}

enum class Runner { Program, Core, LeastCalls, WalkAndRead };

struct Way {
    const char* name;
    Runner runner;
    Form base;   // the tree it starts from
    Form after;  // what the tree must hold afterwards
};

const Way kWays[] = {
    {"program, click to result box", Runner::Program, Form::Original, Form::Converted},
    {"core called directly", Runner::Core, Form::Original, Form::Converted},
    {"least Win32 calls", Runner::LeastCalls, Form::Original, Form::Converted},
    {"core, nothing to change", Runner::Core, Form::Converted, Form::Converted},
    {"walk and read only", Runner::WalkAndRead, Form::Original, Form::Original},
};
constexpr std::size_t kWayCount = sizeof kWays / sizeof kWays[0];
constexpr std::size_t kProgram = 0, kCore = 1, kLeast = 2, kCoreAgain = 3, kWalkAndRead = 4;

struct Round {
    double seconds[kWayCount] = {};
    double writeSpan[kWayCount] = {};  // program and core only
};

// One run of one way on a fresh tree; a wrong result goes to `problem`.
void RunWay(std::size_t way, const fixtures::FavoritesTree& tree, const std::string& root,
            DWORD pollMs, Round& round, std::string& problem) {
    const Way& w = kWays[way];
    e2e::FavoritesTree favorites;  // emptied now and again when done
    tree.Write(root, w.base);
    const int expectedCount = w.base == w.after ? 0 : static_cast<int>(tree.RoutedCount());
    switch (w.runner) {
    case Runner::Program: {
        std::string boxText;
        round.seconds[way] = TimeClickToResult(pollMs, boxText);
        if (boxText != e2e::RewrittenMessage(expectedCount)) problem = "the box said: " + boxText;
        break;
    }
    case Runner::Core: {
        int rewritten = 0, failures = 0;
        round.seconds[way] = TimeCoreDirectly(root, rewritten, failures);
        if (rewritten != expectedCount || failures != 0)
            problem = "the core rewrote " + std::to_string(rewritten) + " files, " +
                      std::to_string(failures) + " failed";
        break;
    }
    case Runner::LeastCalls: round.seconds[way] = TimeLeastCalls(root, true); break;
    case Runner::WalkAndRead: round.seconds[way] = TimeLeastCalls(root, false); break;
    }
    if (w.base != w.after) round.writeSpan[way] = WriteSpan(tree, root);
    if (const std::size_t wrong = CountWrongFiles(tree, root, w.after))
        problem += " " + std::to_string(wrong) + " files hold wrong bytes";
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
    return (r.seconds[kProgram] - r.writeSpan[kProgram]) - (r.seconds[kCore] - r.writeSpan[kCore]);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes = {1000, 10000};
    int repeat = 5;
    std::uint64_t seed = 20030415;
    DWORD pollMs = 50;
    try {
        if (argc % 2 == 0) throw std::invalid_argument("every option takes a value");
        for (int i = 1; i + 1 < argc; i += 2) {
            const std::string option = argv[i], value = argv[i + 1];
            if (option == "--sizes")
                sizes = bench::ParseSizes(value);
            else if (option == "--repeat")
                repeat = static_cast<int>(std::max<std::size_t>(1, bench::ParseCount(value)));
            else if (option == "--seed")
                seed = bench::ParseCount(value);
            else if (option == "--poll-ms")
                pollMs = static_cast<DWORD>(std::max<std::size_t>(1, bench::ParseCount(value)));
            else
                throw std::invalid_argument("unknown option " + option);
        }
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr,
                     "vostrane_wine_bench: %s\n"
                     "usage: vostrane_wine_bench [--sizes N,N] [--repeat R] [--seed S] "
                     "[--poll-ms MS]\n",
                     error.what());
        return 2;
    }

    bool correct = true;
    std::vector<std::vector<Round>> results;
    try {
        // In the program's code page, as the core is given it.
        const std::string root = e2e::Cp932(e2e::Utf8(e2e::FavoritesFolder()));
        for (std::size_t size : sizes) {
            const fixtures::FavoritesTree tree(size, seed, g_strNetworkSuffix);
            std::vector<Round> rounds(static_cast<std::size_t>(repeat));
            for (int run = 0; run < repeat; ++run) {
                // Rotate the order, so that none always meets another's write-back.
                for (std::size_t step = 0; step < kWayCount; ++step) {
                    const std::size_t way = (step + static_cast<std::size_t>(run)) % kWayCount;
                    std::string problem;
                    RunWay(way, tree, root, pollMs, rounds[static_cast<std::size_t>(run)], problem);
                    if (!problem.empty()) {
                        std::fprintf(stderr, "INCORRECT %lu files, %s: %s\n",
                                     static_cast<unsigned long>(size), kWays[way].name,
                                     problem.c_str());
                        correct = false;
                    }
                }
            }
            results.push_back(std::move(rounds));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vostrane_wine_bench: %s\n", error.what());
        return 2;
    }

    std::printf("Seconds, median (min–max) of %d rounds:\n\n| Shortcut files |", repeat);
    for (const Way& way : kWays) std::printf(" %s |", way.name);
    std::printf("\n|--:|");
    for (std::size_t i = 0; i < kWayCount; ++i) std::printf("--:|");
    std::printf("\n");
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        std::printf("| %lu |", static_cast<unsigned long>(sizes[s]));
        for (std::size_t way = 0; way < kWayCount; ++way)
            std::printf(
                " %s |",
                Show(OverRounds(results[s], [&](const Round& r) { return r.seconds[way]; }), "%.3f")
                    .c_str());
        std::printf("\n");
    }

    std::printf(
        "\nWithin each round, median (min–max) over the rounds:\n\n"
        "| Shortcut files | core ÷ least calls | nothing to change ÷ walk and read "
        "| program's writes ÷ core's writes (span) | program's own share (s) |\n"
        "|--:|--:|--:|--:|--:|\n");
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const std::vector<Round>& rounds = results[s];
        const bench::Spread core =
            OverRounds(rounds, [](const Round& r) { return r.seconds[kCore] / r.seconds[kLeast]; });
        const bench::Spread again = OverRounds(
            rounds, [](const Round& r) { return r.seconds[kCoreAgain] / r.seconds[kWalkAndRead]; });
        const bench::Spread spans = OverRounds(rounds, [](const Round& r) {
            return r.writeSpan[kCore] > 0 ? r.writeSpan[kProgram] / r.writeSpan[kCore] : 1.0;
        });
        const bench::Spread share = OverRounds(rounds, ShareOutsideWrites);
        std::printf("| %lu | %s | %s | %s | %s |\n", static_cast<unsigned long>(sizes[s]),
                    Show(core, "%.2f").c_str(), Show(again, "%.2f").c_str(),
                    Show(spans, "%.2f").c_str(), Show(share, "%.3f").c_str());
    }
    std::printf("\nEvery result %s.\n", correct ? "was correct" : "was NOT correct");
    return correct ? 0 : 1;
}
