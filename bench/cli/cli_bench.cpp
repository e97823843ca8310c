// Times vostrane-cli over a profile share: many Favorites folders given at once. It answers two
// questions: how much one worker per core gains over one worker, and what a second convert
// costs, with nothing left to change, against the status command, which walks and reads the
// same files and writes nothing. See docs/benchmark.md.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli_harness.h"
#include "favorites_tree.h"
#include "timing.h"

namespace {

namespace stdfs = std::filesystem;
using fixtures::Form;
using fixtures::kNetworkSuffix;

struct Settings {
    std::size_t folders = 100;
    std::size_t files = 200;
    std::size_t repeat = 5;
    std::uint64_t seed = 20030415;
    std::string work = "vostrane-cli-bench-work";
};

// One Favorites folder per user, as on a profile share, each its own generated tree.
class Share {
public:
    explicit Share(const Settings& settings) {
        stdfs::remove_all(settings.work);
        for (std::size_t i = 0; i < settings.folders; ++i) {
            const std::string folder = settings.work + "/user" + std::to_string(i) + "/Favorites";
            stdfs::create_directories(folder);
            m_trees.emplace_back(settings.files, settings.seed + i, kNetworkSuffix);
            m_trees.back().Write(folder, Form::Original);
            m_folders.push_back(folder);
        }
    }

    const std::vector<std::string>& Folders() const { return m_folders; }
    std::size_t ShortcutCount() const {
        std::size_t count = 0;
        for (const fixtures::FavoritesTree& tree : m_trees) count += tree.ShortcutCount();
        return count;
    }

    // Every file in `form`.
    void Put(Form form) {
        if (m_form == form) return;
        ForEachFile([&](const std::string& path, const fixtures::FileForms& forms) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << forms.In(form);
        });
        m_form = form;
    }

    // After a run that should have left every file in `form`: the files that do not hold it.
    std::size_t CountWrongAfterRun(Form form) {
        std::size_t wrong = 0;
        ForEachFile([&](const std::string& path, const fixtures::FileForms& forms) {
            std::ifstream file(path, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(file),
                                    std::istreambuf_iterator<char>()};
            if (bytes != forms.In(form)) ++wrong;
        });
        m_form = wrong == 0 ? std::optional<Form>(form) : std::nullopt;
        return wrong;
    }

private:
    template <typename Visit>
    void ForEachFile(Visit visit) const {
        for (std::size_t i = 0; i < m_trees.size(); ++i)
            for (const fixtures::TreeEntry& entry : m_trees[i].Entries())
                visit(m_folders[i] + "/" + entry.relativePath, m_trees[i].FormsOf(entry));
    }

    std::vector<fixtures::FavoritesTree> m_trees;
    std::vector<std::string> m_folders;
    std::optional<Form> m_form = Form::Original;  // none: some files are in neither form
};

struct Variant {
    std::string name;
    const char* command;
    unsigned jobs;
    Form from;  // what the share holds before the run
    Form to;    // and what the run must leave
    std::vector<double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    CLI::App app("Times vostrane-cli over many Favorites folders at once", "vostrane_cli_bench");
    app.add_option("--folders", settings.folders, "Favorites folders, one per user")
        ->check(CLI::PositiveNumber);
    app.add_option("--files", settings.files, "shortcut files per folder")
        ->check(CLI::PositiveNumber);
    app.add_option("--repeat", settings.repeat, "timed runs of each variant")
        ->check(CLI::PositiveNumber);
    app.add_option("--seed", settings.seed, "seed of the first folder's tree");
    app.add_option("--work", settings.work, "folder for the share, emptied first");
    CLI11_PARSE(app, argc, argv);

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::string perCore = std::to_string(cores) + (cores == 1 ? " worker" : " workers");
    std::vector<Variant> variants = {
        {"convert, 1 worker", "convert", 1, Form::Original, Form::Converted, {}},
        {"convert, " + perCore, "convert", cores, Form::Original, Form::Converted, {}},
        {"convert again, nothing to change, 1 worker",
         "convert",
         1,
         Form::Converted,
         Form::Converted,
         {}},
        {"convert again, nothing to change, " + perCore,
         "convert",
         cores,
         Form::Converted,
         Form::Converted,
         {}},
        {"status: walk and read, 1 worker", "status", 1, Form::Converted, Form::Converted, {}},
        {"status: walk and read, " + perCore,
         "status",
         cores,
         Form::Converted,
         Form::Converted,
         {}},
    };

    Share share(settings);
    bool allRight = true;
    for (std::size_t round = 0; round < settings.repeat; ++round) {
        // Each round starts with another variant, so that a slow spell of the machine is shared out.
        for (std::size_t k = 0; k < variants.size(); ++k) {
            Variant& variant = variants[(round + k) % variants.size()];
            share.Put(variant.from);
            // The previous run's writes reach the disk before the clock starts, not during.
            ::sync();
            std::vector<std::string> arguments{variant.command, "--quiet", "--jobs",
                                               std::to_string(variant.jobs)};
            arguments.insert(arguments.end(), share.Folders().begin(), share.Folders().end());
            const bench::Clock::time_point start = bench::Clock::now();
            const CliRun run = RunCli(arguments);
            variant.seconds.push_back(bench::SecondsSince(start));
            const std::size_t wrong = share.CountWrongAfterRun(variant.to);
            if (run.status != 0 || !run.err.empty() || wrong != 0) {
                std::cerr << variant.name << ": exit status " << run.status << ", " << wrong
                          << " files wrong\n"
                          << run.err;
                allRight = false;
            }
        }
    }

    const double files = double(share.ShortcutCount());
    std::printf("%zu folders of %zu shortcut files (%.0f in all), %u cores, median of %zu runs\n\n",
                settings.folders, settings.files, files, cores, settings.repeat);
    std::printf("| variant | seconds (min-max) | µs per file |\n|---|--:|--:|\n");
    std::vector<double> medians;
    for (const Variant& variant : variants) {
        const bench::Spread spread = bench::Summarise(variant.seconds);
        medians.push_back(spread.median);
        std::printf("| %s | %.3f (%.3f-%.3f) | %.1f |\n", variant.name.c_str(), spread.median,
                    spread.min, spread.max, spread.median / files * 1e6);
    }
    std::printf("\nspeed-up of %s over 1: convert %.2f, convert again %.2f, status %.2f\n",
                perCore.c_str(), medians[0] / medians[1], medians[2] / medians[3],
                medians[4] / medians[5]);
    std::printf("convert again / walk and read: %.2f with 1 worker, %.2f with %s\n",
                medians[2] / medians[4], medians[3] / medians[5], perCore.c_str());
    return allRight ? 0 : 1;
}
