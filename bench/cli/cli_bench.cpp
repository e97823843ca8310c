// Times vostrane-cli over a profile share: many Favorites folders given at once. It answers two
// questions: how much one worker per core gains over one worker, and what a second convert
// costs, with nothing left to change, against the status command, which walks and reads the
// same files and writes nothing. See docs/benchmark.md.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli_harness.h"
#include "command_line.h"
#include "generated_tree.h"
#include "keyed.h"
#include "timing.h"
#include "tree_check.h"

namespace {

namespace stdfs = std::filesystem;
using fixtures::Form;
using fixtures::kNetworkSuffix;

struct Settings {
    std::size_t folders = 100;
    std::size_t files = 200;
    bench::Rounds rounds;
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
            m_trees.emplace_back(settings.files, settings.rounds.seed + i, kNetworkSuffix);
            m_trees.back().Write(folder, Form::Original);
            m_folders.push_back(folder);
        }
    }

    const std::vector<std::string>& Folders() const { return m_folders; }
    std::size_t ShortcutCount() const {
        std::size_t count = 0;
        for (const fixtures::GeneratedTree& tree : m_trees) count += tree.ShortcutCount();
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

    // After a run that should have left every folder holding its files in `form`: what is
    // wrong, folder by folder.
    std::vector<std::string> CheckAfterRun(Form form) {
        std::vector<std::string> problems;
        for (std::size_t i = 0; i < m_trees.size(); ++i)
            for (const std::string& problem : fixtures::CheckTree(m_folders[i], m_trees[i], form))
                problems.push_back(m_folders[i] + ": " + problem);
        m_form = problems.empty() ? std::optional<Form>(form) : std::nullopt;
        return problems;
    }

private:
    template <typename Visit>
    void ForEachFile(Visit visit) const {
        for (std::size_t i = 0; i < m_trees.size(); ++i)
            for (const fixtures::TreeEntry& entry : m_trees[i].Entries())
                visit(m_folders[i] + "/" + entry.relativePath, m_trees[i].FormsOf(entry));
    }

    std::vector<fixtures::GeneratedTree> m_trees;
    std::vector<std::string> m_folders;
    std::optional<Form> m_form = Form::Original;  // none: some files are in neither form
};

// What a run does. Each is timed with one worker and with one worker per core.
struct Task {
    std::string_view key;
    const char* name;
    const char* command;
    Form from;  // what the share holds before the run
    Form to;    // and what the run must leave
};

// In the order of the table.
constexpr Task kTasks[] = {
    {"convert", "convert", "convert", Form::Original, Form::ConsoleConverted},
    {"again", "convert again, nothing to change", "convert", Form::Converted, Form::Converted},
    {"status", "status: walk and read", "status", Form::Converted, Form::Converted},
};

// The speed-ups and ratios are taken between these.
constexpr const Task& kConvert = bench::Keyed(kTasks, "convert");
constexpr const Task& kConvertAgain = bench::Keyed(kTasks, "again");
constexpr const Task& kStatus = bench::Keyed(kTasks, "status");

struct Variant {
    const Task& task;
    unsigned jobs;
    std::vector<double> seconds;
};

std::string Workers(unsigned jobs) {
    return std::to_string(jobs) + (jobs == 1 ? " worker" : " workers");
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    CLI::App app("Times vostrane-cli over many Favorites folders at once", "vostrane_cli_bench");
    app.add_option("--folders", settings.folders, "Favorites folders, one per user")
        ->check(bench::kAtLeastOne)
        ->capture_default_str();
    app.add_option("--files", settings.files, "shortcut files per folder")
        ->check(bench::kAtLeastOne)
        ->capture_default_str();
    bench::AddRoundOptions(app, settings.rounds);
    bench::AddWorkOption(app, settings.work);
    if (const std::optional<int> status = bench::ParseCommandLine(app, argc, argv)) return *status;

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<Variant> variants;
    for (const Task& task : kTasks)
        for (const unsigned jobs : {1u, cores}) variants.push_back({task, jobs, {}});
    auto median = [&](const Task& task, unsigned jobs) {
        for (const Variant& variant : variants)
            if (&variant.task == &task && variant.jobs == jobs)
                return bench::Summarise(variant.seconds).median;
        throw std::logic_error("no such variant");
    };

    Share share(settings);
    bool allRight = true;
    for (std::size_t round = 0; round < settings.rounds.repeat; ++round) {
        // Each round starts with another variant, so that a slow spell of the machine is shared out.
        for (std::size_t k = 0; k < variants.size(); ++k) {
            Variant& variant = variants[(round + k) % variants.size()];
            share.Put(variant.task.from);
            // The previous run's writes reach the disk before the clock starts, not during.
            ::sync();
            std::vector<std::string> arguments{variant.task.command, "--quiet", "--jobs",
                                               std::to_string(variant.jobs)};
            arguments.insert(arguments.end(), share.Folders().begin(), share.Folders().end());
            const bench::Clock::time_point start = bench::Clock::now();
            const CliRun run = RunCli(arguments);
            variant.seconds.push_back(bench::SecondsSince(start));
            const std::vector<std::string> problems = share.CheckAfterRun(variant.task.to);
            if (run.status != 0 || !run.err.empty() || !problems.empty()) {
                std::cerr << variant.task.name << ", " << Workers(variant.jobs) << ": exit status "
                          << run.status << "\n"
                          << run.err;
                for (const std::string& problem : problems) std::cerr << problem << "\n";
                allRight = false;
            }
        }
    }

    const double files = double(share.ShortcutCount());
    std::printf("%zu folders of %zu shortcut files (%.0f in all), %u cores, median of %zu runs\n\n",
                settings.folders, settings.files, files, cores, settings.rounds.repeat);
    std::printf("| variant | seconds (min-max) | µs per file |\n|---|--:|--:|\n");
    for (const Variant& variant : variants) {
        const bench::Spread spread = bench::Summarise(variant.seconds);
        std::printf("| %s, %s | %.3f (%.3f-%.3f) | %.1f |\n", variant.task.name,
                    Workers(variant.jobs).c_str(), spread.median, spread.min, spread.max,
                    spread.median / files * 1e6);
    }
    const std::string perCore = Workers(cores);
    std::printf("\nspeed-up of %s over 1: convert %.2f, convert again %.2f, status %.2f\n",
                perCore.c_str(), median(kConvert, 1) / median(kConvert, cores),
                median(kConvertAgain, 1) / median(kConvertAgain, cores),
                median(kStatus, 1) / median(kStatus, cores));
    std::printf("convert again / walk and read: %.2f with 1 worker, %.2f with %s\n",
                median(kConvertAgain, 1) / median(kStatus, 1),
                median(kConvertAgain, cores) / median(kStatus, cores), perCore.c_str());
    return allRight ? 0 : 1;
}
