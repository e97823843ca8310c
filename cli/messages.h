#pragma once
// Every text the console program shows, in UTF-8. The Japanese ones read as the window
// program words them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"
#include "tally.h"

namespace vostrane::cli::messages {

// How the program names itself: in its help, its version line and its error lines.
inline constexpr char kProgramName[] = "vostrane-cli";

// What --version prints: the name and the release version.
std::string VersionLine();

// Lines for standard error. Each starts with the program's name, as console programs' do, so
// that a log collected from logon scripts says who spoke. The functions below that make error
// lines put it there themselves; this is for the command-line parser's messages.
std::string ErrorLines(std::string_view text);

// The line that sums up one FOLDER or FILE argument: what the program's message box says after
// a batch, the failure sentence only when files failed; for a status run, the count of each
// state. A dry run says what a batch would do.
std::string TargetSummary(std::string_view target, Command command, bool dryRun,
                          const Tally& tally);
// The same over all arguments, with the message box's text: its sentences on lines of their own.
std::string Total(Command command, bool dryRun, const Tally& tally);

// One line per shortcut file of a status run: its state, a tab, its path.
std::string StatusLine(vostrane::ShortcutState state, std::string_view path);
// Below the path of a file that a dry run would change: one of its lines before and after.
std::string DryRunChangeLines(std::string_view before, std::string_view after);

// A file, a bookmark or a browser's store that could not be rewritten, or in a status run read,
// and why.
std::string FailureLine(Command command, std::string_view what, vostrane::Reason reason);

// A bookmark as the console names it: its store's path, then its folders and its name.
std::string BookmarkName(std::string_view store, const std::vector<std::string>& folders,
                         std::string_view name);
// One line per store of a status run: how many of its bookmarks are routed and how many not,
// whether they sync to other devices, and why it cannot be changed (None when it can).
std::string StoreStatusLine(std::string_view store, int routed, int notRouted, bool syncs,
                            vostrane::Reason refusal);

// While a long walk runs, on a terminal.
std::string Progress(std::uint64_t filesDone, std::string_view folder);

// Usage errors (exit status 2).
std::string NoFavoritesFolder();
std::string NoSuchPath(std::string_view path);
std::string NotAShortcutFile(std::string_view path);
std::string ReportNotWritable(std::string_view path);
// At the end, when the report lost something on the way to the disk (exit status 1).
std::string ReportIncomplete(std::string_view path);

}  // namespace vostrane::cli::messages
