#pragma once
// The options that the benchmark programs share, read alike by all of them.
#include <CLI/CLI.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Decimal digits and nothing else: CLI11 hands "-1" to strtoull, which wraps it around to the
// largest number there is.
extern const CLI::Validator kWholeNumber;
// The same, 1 or more; CLI11's own PositiveNumber names a range up to the largest double in its
// message.
extern const CLI::Validator kAtLeastOne;

// --repeat N: how many interleaved rounds run.
void AddRepeatOption(CLI::App& app, std::size_t& repeat);

// --work DIR: the folder the benchmark writes what it times in, emptied first.
void AddWorkOption(CLI::App& app, std::string& work);

// The browsers' bookmark benchmarks: --bookmarks, --repeat and --work.
struct BookmarkRuns {
    int bookmarks = 10000;
    std::size_t repeat;
    std::string work;
};
void AddBookmarkOptions(CLI::App& app, BookmarkRuns& runs);

// The rounds of the benchmarks over generated trees, and the seed the trees are made from.
struct Rounds {
    std::size_t repeat = 5;
    std::uint64_t seed = 20030415;
};
// --repeat and --seed.
void AddRoundOptions(CLI::App& app, Rounds& rounds);

// --sizes N,N,...: the shortcut files of each tree, none of them 0.
void AddSizesOption(CLI::App& app, std::vector<std::size_t>& sizes);

// Reads the command line into the options added to `app`. Empty to go on; otherwise the program
// exits with the status given, once the help or the usage error is shown: 0, or 2 for a usage
// error, as vostrane-cli.
std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv);

}  // namespace bench
