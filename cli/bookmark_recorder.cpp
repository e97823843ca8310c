/*
 * Turns what a bookmark store tells while it is probed or rewritten into console text, error
 * lines, report lines and counts, all added to one TargetOutput. For each store the calls come as
 * StoreEntered, then one call per bookmark, then StoreDone; the path and profile kept by the first
 * name everything that follows. Failures are split by cause: a bookmark refused for its own
 * address gets its own error line, while those refused for the store's sake are counted and told
 * in one line by StoreDone.
 */
#include "bookmark_recorder.h"

#include "messages.h"
#include "progress.h"
#include "report.h"

namespace vostrane::cli {

namespace {

// A bookmark counts as a shortcut file that ended the same way.
vostrane::RewriteOutcome OutcomeOf(browsers::BookmarkOutcome outcome) {
    switch (outcome) {
    case browsers::BookmarkOutcome::Changed: return vostrane::RewriteOutcome::Changed;
    case browsers::BookmarkOutcome::Unchanged: return vostrane::RewriteOutcome::Unchanged;
    case browsers::BookmarkOutcome::Failed: return vostrane::RewriteOutcome::Failed;
    }
    // Reached by a value outside the enumerators, which then counts as a failure rather than as
    // unchanged.
    return vostrane::RewriteOutcome::Failed;
}

// The bookmark's own reason comes first; the store's is used when the address was not refused.
vostrane::Reason ReasonOf(const browsers::BookmarkResult& result) {
    return result.addressRefusal != vostrane::Reason::None ? result.addressRefusal
                                                           : result.storeRefusal;
}

}  // namespace

BookmarkRecorder::BookmarkRecorder(const Options& options, const std::string& target,
                                   TargetOutput& output, Progress& progress)
    : m_options(options),
      m_listsBookmarks(!options.quiet && (options.dryRun || options.command == Command::Status)),
      m_reports(!options.reportPath.empty()),
      m_target(target),
      m_output(output),
      m_progress(progress) {}

void BookmarkRecorder::StoreEntered(const browsers::BookmarkStore& store) {
    m_progress.FolderEntered(store.Path());
    m_path = store.Path();
    m_profile = store.Profile();
    // Starts over for each store; a count left from the previous one would make StoreDone print an
    // error line for a store that refused nothing.
    m_refusedByStore = 0;
}

void BookmarkRecorder::BookmarkRewritten(const browsers::StoredBookmark& stored,
                                         const browsers::BookmarkResult& result) {
    m_progress.FileDone();
    const vostrane::RewriteOutcome outcome = OutcomeOf(result.outcome);
    // Counted before the early return below, so the tally also holds the bookmarks that no text
    // mentions.
    ++m_output.tally.bookmarks[outcome];
    const bool failed = outcome == vostrane::RewriteOutcome::Failed;
    // A store's own reason is told once, for the store.
    const bool byStore = failed && result.addressRefusal == vostrane::Reason::None;
    if (byStore) ++m_refusedByStore;
    const bool listed = m_listsBookmarks && outcome == vostrane::RewriteOutcome::Changed;
    // Describe is called only when some text needs the folders, name and address. In a real
    // rewrite without a report, a changed bookmark stops here, and so does one that failed for the
    // store's reason.
    if (!listed && !(failed && !byStore) && !m_reports) return;
    const browsers::Bookmark bookmark = stored.Describe();
    const std::string name = messages::BookmarkName(m_path, bookmark.folders, bookmark.name);
    if (listed)
        m_output.console +=
            name + "\n" + messages::DryRunChangeLines(bookmark.address, result.address) + "\n";
    if (failed && !byStore)
        m_output.errors += messages::FailureLine(m_options.command, name, ReasonOf(result)) + "\n";
    // Unlike the console, the report gives the reason with every failed bookmark, the store's
    // reason included.
    if (m_reports)
        m_output.report += report::BookmarkLine({m_target, m_path, m_profile}, bookmark, outcome,
                                                failed ? ReasonOf(result) : vostrane::Reason::None);
}

void BookmarkRecorder::BookmarkProbed(const browsers::StoredBookmark& stored, bool routed) {
    m_progress.FileDone();
    // A bookmark that can be probed is in one of two states. Unreadable is counted in StoreDone,
    // for a store as a whole.
    const vostrane::ShortcutState state =
        routed ? vostrane::ShortcutState::Converted : vostrane::ShortcutState::NotConverted;
    ++m_output.tally.bookmarks[state];
    if (!m_listsBookmarks && !m_reports) return;
    const browsers::Bookmark bookmark = stored.Describe();
    if (m_listsBookmarks)
        m_output.console +=
            messages::StatusLine(state,
                                 messages::BookmarkName(m_path, bookmark.folders, bookmark.name)) +
            "\n";
    if (m_reports)
        m_output.report += report::BookmarkLine({m_target, m_path, m_profile}, bookmark, state);
}

void BookmarkRecorder::StoreDone(const browsers::StoreSummary& summary) {
    const bool status = m_options.command == Command::Status;
    // A store left to our extension is no failure: the report's store line tells of it.
    const bool failed =
        !summary.bookmarksRead && summary.refusal != vostrane::Reason::LeftToExtension;
    // Nothing is known of the bookmarks of a store that cannot be read: it counts as a file.
    if (failed) {
        if (status) {
            ++m_output.tally.files[vostrane::ShortcutState::Unreadable];
        } else {
            ++m_output.tally.files[vostrane::RewriteOutcome::Failed];
        }
    }
    // If 40 bookmarks fail for the store's reason, this prints one line with the store's path,
    // although the tally counts all 40.
    if (failed || m_refusedByStore > 0)
        m_output.errors += messages::FailureLine(m_options.command, m_path, summary.refusal) + "\n";
    if (status && !m_options.quiet && summary.bookmarksRead)
        m_output.console += messages::StoreStatusLine(m_path, summary.routed, summary.notRouted,
                                                      summary.syncs, summary.refusal) +
                            "\n";
    if (m_reports)
        m_output.report += report::StoreLine({m_target, m_path, m_profile}, summary, status);
}

}  // namespace vostrane::cli
