#include "command_line.h"

namespace bench {

const CLI::Validator kWholeNumber(
    [](std::string& text) {
        return text.empty() || text.find_first_not_of("0123456789") != std::string::npos
                   ? "not a whole number: " + text
                   : std::string();
    },
    "N");

const CLI::Validator kAtLeastOne(
    [](std::string& text) {
        const std::string problem = kWholeNumber(text);
        if (!problem.empty()) return problem;
        return text.find_first_not_of('0') == std::string::npos ? std::string("must be at least 1")
                                                                : std::string();
    },
    "N>0");

void AddRepeatOption(CLI::App& app, std::size_t& repeat) {
    app.add_option("--repeat", repeat, "rounds, each running every variant once")
        ->check(kAtLeastOne)
        ->capture_default_str();
}

void AddWorkOption(CLI::App& app, std::string& work) {
    app.add_option("--work", work, "folder to work in, emptied first")->capture_default_str();
}

void AddBookmarkOptions(CLI::App& app, BookmarkRuns& runs) {
    app.add_option("--bookmarks", runs.bookmarks, "bookmarks to rewrite")
        ->check(kAtLeastOne)
        ->capture_default_str();
    AddRepeatOption(app, runs.repeat);
    AddWorkOption(app, runs.work);
}

void AddRoundOptions(CLI::App& app, Rounds& rounds) {
    AddRepeatOption(app, rounds.repeat);
    app.add_option("--seed", rounds.seed, "seed of the generated trees")
        ->check(kWholeNumber)
        ->capture_default_str();
}

void AddSizesOption(CLI::App& app, std::vector<std::size_t>& sizes) {
    app.add_option("--sizes", sizes, "shortcut files per tree, comma separated")
        ->delimiter(',')
        ->check(kAtLeastOne)
        ->type_name("N,N,...")
        ->capture_default_str();
}

std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : 2;
    }
    return std::nullopt;
}

}  // namespace bench
