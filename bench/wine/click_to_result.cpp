// Times Vostrane.exe under Wine from the click on "Mirel化" to its result box, on the
// benchmark's generated Favorites trees, against the same core called directly in this process
// on the same trees (the difference is what the program itself adds to a batch command) and
// against the least Win32 work a convert needs (the difference is what the core's own calls
// cost under Wine). Run it in the end-to-end tests' Wine session (tests/wine/session.sh,
// wine-run.sh).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line.h"
#include "e2e_driver.h"
#include "favorites_rewriter.h"
#include "favorites_tree.h"
#include "floor_rewrite.h"
#include "network_suffix.h"
#include "timing.h"

namespace {

using bench::Clock;
using bench::SecondsSince;

constexpr DWORD kResultTimeoutMs = 30 * 60 * 1000;

std::string FavoritesFolderAnsi() {
    const std::wstring& wide = e2e::FavoritesFolder();
    const int length =
        ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &narrow[0], length, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(length) - 1);
    return narrow;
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

// How many files of the tree do not hold their converted bytes.
std::size_t CountWrongFiles(const fixtures::FavoritesTree& tree, const std::string& root) {
    std::size_t wrong = 0;
    for (const fixtures::TreeEntry& entry : tree.Entries()) {
        std::string path = entry.relativePath;
        std::replace(path.begin(), path.end(), '/', '\\');
        if (ReadWhole(root + "\\" + path) != tree.FormsOf(entry).In(fixtures::Form::Converted))
            ++wrong;
    }
    return wrong;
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

// The floor, in Win32 calls: list, read each shortcut file whole, and when its bytes change
// write a temporary copy in one write and move it over the file. Returns the files replaced.
std::size_t ConvertWithLeastCalls(const std::string& folder, std::string& original,
                                  std::string& rewritten) {
    std::size_t replaced = 0;
    WIN32_FIND_DATAA entry;
    const HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return replaced;
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            replaced += ConvertWithLeastCalls(path, original, rewritten);
            continue;
        }
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".url") != 0) continue;
        original = ReadWhole(path);
        if (!bench::FloorConvertText(original, g_strNetworkSuffix, rewritten) ||
            rewritten == original)
            continue;
        const std::string temporary = path + ".tmp";
        const HANDLE copy = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        ::WriteFile(copy, rewritten.data(), static_cast<DWORD>(rewritten.size()), &written,
                    nullptr);
        ::CloseHandle(copy);
        if (::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) ++replaced;
    } while (::FindNextFileA(search, &entry));
    ::FindClose(search);
    return replaced;
}

double TimeLeastCalls(const std::string& root) {
    std::string original, rewritten;
    const Clock::time_point start = Clock::now();
    ConvertWithLeastCalls(root, original, rewritten);
    return SecondsSince(start);
}

double TimeCoreDirectly(const std::string& root, int& rewritten, int& failures) {
    CFavoritesRewriter rewriter;
    const Clock::time_point start = Clock::now();
    failures = rewriter.ProcessFolder(root + "\\*.*", true);
    const double seconds = SecondsSince(start);
    rewritten = rewriter.m_nRewritten;
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes = {1000, 10000};
    int repeat = 3;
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
    try {
        const std::string root = FavoritesFolderAnsi();
        std::printf(
            "| Shortcut files | Click to result box (s) | Core called directly (s) "
            "| Least Win32 calls (s) | Program's own share (s) | Core ÷ least calls |\n"
            "|--:|--:|--:|--:|--:|--:|\n");
        const char* const kWays[] = {"program", "core", "least calls"};
        for (std::size_t size : sizes) {
            const fixtures::FavoritesTree tree(size, seed, g_strNetworkSuffix);
            const std::string expectedText =
                std::to_string(tree.RoutedCount()) + " 個のURLを書き換えました。";
            std::vector<double> seconds[3];
            for (int run = 0; run < repeat; ++run) {
                // Rotate the order, so that none always meets another's write-back.
                for (int step = 0; step < 3; ++step) {
                    const int way = (step + run) % 3;
                    e2e::FavoritesTree favorites;  // emptied now and again when done
                    tree.Write(root, fixtures::Form::Original);
                    std::string problem;
                    if (way == 0) {
                        std::string boxText;
                        seconds[way].push_back(TimeClickToResult(pollMs, boxText));
                        if (boxText != expectedText) problem = "the box said: " + boxText;
                    } else if (way == 1) {
                        int rewritten = 0, failures = 0;
                        seconds[way].push_back(TimeCoreDirectly(root, rewritten, failures));
                        if (rewritten != static_cast<int>(tree.RoutedCount()) || failures != 0)
                            problem = "the core rewrote " + std::to_string(rewritten) + " files, " +
                                      std::to_string(failures) + " failed";
                    } else {
                        seconds[way].push_back(TimeLeastCalls(root));
                    }
                    if (const std::size_t wrong = CountWrongFiles(tree, root))
                        problem += " " + std::to_string(wrong) + " files hold wrong bytes";
                    if (!problem.empty()) {
                        std::fprintf(stderr, "INCORRECT %lu files, %s: %s\n",
                                     static_cast<unsigned long>(size), kWays[way], problem.c_str());
                        correct = false;
                    }
                }
            }
            const bench::Spread click = bench::Summarise(seconds[0]),
                                core = bench::Summarise(seconds[1]),
                                least = bench::Summarise(seconds[2]);
            std::printf(
                "| %lu | %.3f (%.3f–%.3f) | %.3f (%.3f–%.3f) | %.3f (%.3f–%.3f) | %.3f "
                "| %.2f |\n",
                static_cast<unsigned long>(size), click.median, click.min, click.max, core.median,
                core.min, core.max, least.median, least.min, least.max, click.median - core.median,
                core.median / least.median);
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vostrane_wine_bench: %s\n", error.what());
        return 2;
    }
    std::printf("\nEvery result %s.\n", correct ? "was correct" : "was NOT correct");
    return correct ? 0 : 1;
}
