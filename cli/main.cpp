// vostrane-cli: the window program's batch and drop, from a command line, for logon scripts,
// deployment tools and profile shares.
#include <algorithm>
#include <sstream>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "batch.h"
#include "exit_status.h"
#include "messages.h"
#include "options.h"
#include "platform.h"
#include "report.h"
#include "targets.h"
#ifdef _WIN32
#include "vostrane/os/system_path.h"
#endif

namespace vostrane::cli {

namespace {

// The text shown beside the subcommand in the help.
const char* Describe(Command command) {
    switch (command) {
    case Command::Convert: return "URLをMirel化します";
    case Command::Revert: return "URLのMirel化を元に戻します";
    case Command::Status: return "Mirel化されているかを調べます (何も書き換えません)";
    }
    return "";
}

// Registers one subcommand. The parser keeps references into `options`, so that object has to
// outlive the parse. All subcommands write to the same one, which works because Run requires
// exactly one of them.
void AddCommand(CLI::App& app, Command command, Options& options) {
    CLI::App* sub = app.add_subcommand(CommandName(command), Describe(command));
    sub->add_option("paths", options.paths,
                    "フォルダ (サブフォルダも)、ショートカットファイル、ブラウザの User Data "
                    "フォルダ、プロファイルのフォルダか Bookmarks ファイル、Firefox の "
                    "profiles.ini のフォルダ、プロファイルのフォルダか places.sqlite。省略時は"
                    "お気に入りフォルダ")
        ->type_name("FOLDER|FILE");
    sub->add_flag("--browsers", options.browsers,
                  "Edge、Chrome、Chromium、Firefox の全プロファイルのブックマークも処理します");
    // A status run writes nothing, so these flags are not defined for it and giving one is a usage
    // error.
    if (command != Command::Status) {
        sub->add_flag("-n,--dry-run", options.dryRun, "何も書き込まず、変わる行を前後で表示します");
        sub->add_flag("--skip-synced", options.skipSynced,
                      "他の端末と同期しているブックマークは書き換えません");
        // Synced bookmarks were once changed only when asked for; the logon scripts that ask
        // still run, and get what is now the default.
        sub->add_flag("--include-synced")->group("");
    }
    sub->add_option("--report", options.reportPath,
                    "ファイルごとの結果を JSON Lines で書き出します")
        ->type_name("FILE");
    sub->add_flag("-q,--quiet", options.quiet, "エラーだけを表示します");
    // Without the option the value set by Run stays. Zero is refused here: RunBatch would start no
    // worker and wait forever for its first target.
    sub->add_option("-j,--jobs", options.jobs, "同時に処理するフォルダの数 (既定: CPU のコア数)")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    sub->add_flag("--follow-links", options.followLinks,
                  "フォルダの外へ出るリンク (ジャンクション) の先も処理します");
    // Runs during the parse, for the subcommand that was given. `command` is captured by value
    // because the parameter is gone by then. Status gets Convert as its direction, which its
    // probes do not use.
    sub->callback([&options, command] {
        options.command = command;
        options.direction =
            command == Command::Revert ? vostrane::Direction::Revert : vostrane::Direction::Convert;
    });
}

int Run(int argc, char** argv) {
    Options options;
    // The library may answer 0 when it cannot tell the number of cores; one worker is used then.
    options.jobs = std::max(1u, std::thread::hardware_concurrency());
    CLI::App app("お気に入りのショートカットファイルを Mirel 化・非 Mirel 化します",
                 messages::kProgramName);
    app.require_subcommand(1);
    app.set_version_flag("--version", messages::VersionLine(), "バージョンを表示します");
    // The parser's message can span several lines, and ErrorLines puts the program's name before
    // each.
    app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
        return messages::ErrorLines(CLI::FailureMessage::simple(failed, error));
    });
    for (Command command : kAllCommands) AddCommand(app, command, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 writes UTF-8 from our descriptions: through the console's code page like
        // everything else.
        std::ostringstream out;
        std::ostringstream errors;
        // Help and version requests arrive as ParseError too, with status 0. The parser's other
        // codes all become kUsageError, so scripts see only the statuses of exit_status.h.
        const int status = app.exit(error, out, errors);
        platform::WriteText(stdout, out.str());
        platform::WriteText(stderr, errors.str());
        return status == 0 ? kAllDone : kUsageError;
    }

    std::vector<Target> targets;
    try {
        // Comes before the report is opened, so a wrong path on the command line ends the run
        // without touching the report file.
        targets = ResolveTargets(options.paths, options.browsers, options.followLinks);
    } catch (const UsageError& error) {
        platform::WriteText(stderr, std::string(error.what()) + "\n");
        return kUsageError;
    }

    report::File report;
    const bool reporting = !options.reportPath.empty();
    // Opened before any target is worked on: if it cannot be written, nothing has been changed
    // yet.
    if (reporting && !report.Open(options.reportPath)) {
        platform::WriteText(stderr, messages::ReportNotWritable(options.reportPath) + "\n");
        return kUsageError;
    }
    int status = RunBatch(options, targets, reporting ? &report : nullptr);
    // A report that cannot be completed turns even a run without failures into kSomeFilesFailed.
    if (reporting && !report.Close()) {
        platform::WriteText(stderr, messages::ReportIncomplete(options.reportPath) + "\n");
        status = kSomeFilesFailed;
    }
    return status;
}

}  // namespace

}  // namespace vostrane::cli

#ifdef _WIN32
// The arguments as the system holds them, in UTF-16, so that every name reaches the program.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(vostrane::fs::FromSystem(argv[i]));
    // Collected in a second loop, once `arguments` has stopped growing. Growth moves the strings,
    // and a short string holds its characters inside itself, so a pointer taken earlier could
    // dangle.
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    // An argument array ends with a null pointer that argc does not count.
    pointers.push_back(nullptr);
    return vostrane::cli::Run(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return vostrane::cli::Run(argc, argv); }
#endif
