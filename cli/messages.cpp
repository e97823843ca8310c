/*
 * Builds the program's texts as strings and prints nothing itself. Sentences makes the counts that
 * TargetSummary puts on one line and Total on several, so both always agree in wording. Failures
 * and usage errors pass through ErrorLines, which marks each line with the program's name. Apart
 * from line breaks inside a text, the strings come without a final one, which callers add.
 */
#include "messages.h"

#include <vector>

#include <boost/format.hpp>

#include "result_sentences.h"

namespace vostrane::cli::messages {

namespace {

// Also used by StoreStatusLine, so a store's counts carry the same words as the shortcut files'
// states.
const char* StateName(vostrane::ShortcutState state) {
    switch (state) {
    case vostrane::ShortcutState::Converted: return "Mirel化済み";
    case vostrane::ShortcutState::NotConverted: return "未Mirel化";
    case vostrane::ShortcutState::NotText: return "テキストでない";
    case vostrane::ShortcutState::Unreadable: return "読めない";
    }
    return "";
}

// The building blocks of a summary. A status run gives one sentence; a rewrite gives one to three,
// as the failure sentences appear only for counts above zero.
std::vector<std::string> Sentences(Command command, bool dryRun, const Tally& tally) {
    if (command == Command::Status) {
        std::string counts;
        // Every state is listed, even with a count of 0, so the sentence has the same shape for
        // each target.
        for (vostrane::ShortcutState state : kAllStates) {
            if (!counts.empty()) counts += "、";
            counts += (boost::format("%1% %2% 個") % StateName(state) % tally[state]).str();
        }
        return {counts + "。"};
    }
    const int changed = tally[vostrane::RewriteOutcome::Changed];
    std::vector<std::string> sentences;
    sentences.push_back(
        (boost::format(dryRun ? "%1% 個のURLを書き換えます。" : kRewrittenSentence) % changed)
            .str());
    // A browser's bookmarks fail one by one, and are named for what they are.
    const int failedFiles = tally.files[vostrane::RewriteOutcome::Failed];
    const int failedBookmarks = tally.bookmarks[vostrane::RewriteOutcome::Failed];
    if (failedFiles > 0)
        sentences.push_back((boost::format(dryRun ? "%1% 個のファイルを書き換えられません。"
                                                  : kNotRewrittenSentence) %
                             failedFiles)
                                .str());
    if (failedBookmarks > 0)
        sentences.push_back(
            (boost::format(dryRun ? "%1% 個のブックマークを書き換えられません。"
                                  : "%1% 個のブックマークを書き換えられませんでした。") %
             failedBookmarks)
                .str());
    return sentences;
}

// The separator goes before each sentence but the first, so none is left at the end.
std::string Join(const std::vector<std::string>& sentences, const char* separator) {
    std::string text;
    for (const std::string& sentence : sentences) {
        if (!text.empty()) text += separator;
        text += sentence;
    }
    return text;
}

}  // namespace

std::string VersionLine() { return std::string(kProgramName) + " " + VOSTRANE_VERSION; }

// Splits at line feeds. "a\nb" becomes "vostrane-cli: a\nvostrane-cli: b"; "a\n" keeps its line
// feed without a bare prefix after it, and an empty text stays empty.
std::string ErrorLines(std::string_view text) {
    std::string lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        lines += std::string(kProgramName) + ": " + std::string(line);
        if (end == std::string_view::npos) break;
        lines += '\n';
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string TargetSummary(std::string_view target, Command command, bool dryRun,
                          const Tally& tally) {
    // No separator is needed on one line, as the Japanese sentences end with their own full stop.
    return std::string(target) + ": " + Join(Sentences(command, dryRun, tally), "");
}

std::string Total(Command command, bool dryRun, const Tally& tally) {
    return Join(Sentences(command, dryRun, tally), "\n");
}

std::string StatusLine(vostrane::ShortcutState state, std::string_view path) {
    // No state name contains a tab, so a script can cut the line at the first one and take the
    // rest as the path.
    return std::string(StateName(state)) + "\t" + std::string(path);
}

std::string DryRunChangeLines(std::string_view before, std::string_view after) {
    return "  - " + std::string(before) + "\n  + " + std::string(after);
}

std::string FailureLine(Command command, std::string_view what, vostrane::Reason reason) {
    const char* format = command == Command::Status ? "読めませんでした: %1% (%2%)"
                                                    : "書き換えられませんでした: %1% (%2%)";
    // `what` is passed as an argument and not as part of the format, so a percent sign in a path
    // is printed as it is. ErrorLines comes last and so also marks the lines of a name that
    // contains a line feed.
    return ErrorLines((boost::format(format) % what % vostrane::DescribeReason(reason)).str());
}

// Store "S", folders "A" and "B" and name "N" give "S: A > B > N"; a bookmark outside any folder
// gives "S: N".
std::string BookmarkName(std::string_view store, const std::vector<std::string>& folders,
                         std::string_view name) {
    std::string shown = std::string(store) + ":";
    for (const std::string& folder : folders) shown += " " + folder + " >";
    return shown + " " + std::string(name);
}

std::string StoreStatusLine(std::string_view store, int routed, int notRouted, bool syncs,
                            vostrane::Reason refusal) {
    std::string line = (boost::format("%1%: %2% %3% 個、%4% %5% 個。") % store %
                        StateName(vostrane::ShortcutState::Converted) % routed %
                        StateName(vostrane::ShortcutState::NotConverted) % notRouted)
                           .str();
    if (syncs) line += "他の端末と同期しています。";
    // Counts and refusal can stand together: a store may be readable and still not open to change.
    if (refusal != vostrane::Reason::None)
        line += (boost::format("変更できません (%1%)") % vostrane::DescribeReason(refusal)).str();
    return line;
}

std::string Progress(std::uint64_t filesDone, std::string_view folder) {
    return (boost::format("%1% 個のファイルを処理しました: %2%") % filesDone % folder).str();
}

std::string NoFavoritesFolder() {
    // There is no path to show here, so the text asks for a FOLDER or FILE instead.
    return ErrorLines("お気に入りフォルダ取得失敗! FOLDER か FILE を指定してください。");
}

std::string NoSuchPath(std::string_view path) {
    return ErrorLines((boost::format("ファイルもフォルダもありません: %1%") % path).str());
}

std::string NotAShortcutFile(std::string_view path) {
    return ErrorLines(
        (boost::format(
             "ショートカットファイル (.url) でもブックマークのファイルでもありません: %1%") %
         path)
            .str());
}

std::string ReportNotWritable(std::string_view path) {
    return ErrorLines((boost::format("レポートを書き込めません: %1%") % path).str());
}

// Differs from ReportNotWritable in its moment: the targets have been worked on by then, and only
// the report is short.
std::string ReportIncomplete(std::string_view path) {
    return ErrorLines((boost::format("レポートを最後まで書き込めませんでした: %1%") % path).str());
}

}  // namespace vostrane::cli::messages
