/*
 * Builds the report's lines as strings, without writing them anywhere. The lines for files and
 * bookmarks start from an object that places the item, then take its outcome or state and, where
 * one applies, a reason, before Line turns the object into text. The words for the states are
 * values in those lines and keys in the summary and store lines, so changing one in Word changes
 * both.
 */
#include "report.h"

namespace vostrane::cli::report {

namespace {

using vostrane::report::AddReason;
using vostrane::report::Line;
using json = vostrane::report::Object;

json FileObject(std::string_view target, std::string_view path) {
    return json{{"folder", target}, {"path", path}};
}

json StoreObject(const StorePlace& place) {
    return json{{"folder", place.target}, {"path", place.path}, {"profile", place.profile}};
}

json BookmarkObject(const StorePlace& place, const vostrane::browsers::Bookmark& bookmark) {
    json object = StoreObject(place);
    object["bookmark"] = vostrane::report::BookmarkObject(bookmark.folders, bookmark.name);
    return object;
}

const char* Word(vostrane::browsers::EncryptedCopy copy) {
    switch (copy) {
    case vostrane::browsers::EncryptedCopy::None: return "none";
    case vostrane::browsers::EncryptedCopy::BesidePlain: return "beside-plain";
    case vostrane::browsers::EncryptedCopy::Only: return "only";
    }
    return "";
}

}  // namespace

const char* Word(vostrane::ShortcutState state) {
    switch (state) {
    case vostrane::ShortcutState::Converted: return "converted";
    case vostrane::ShortcutState::NotConverted: return "not-converted";
    case vostrane::ShortcutState::NotText: return "not-text";
    case vostrane::ShortcutState::Unreadable: return "unreadable";
    }
    return "";
}

std::string FileLine(std::string_view target, std::string_view path,
                     const vostrane::RewriteResult& result) {
    json object = FileObject(target, path);
    object["outcome"] = Word(result.outcome);
    // The failure is looked at only for a failed file; with other outcomes the line has no reason
    // keys.
    if (result.outcome == vostrane::RewriteOutcome::Failed) AddReason(object, result.failure);
    return Line(object);
}

std::string FileLine(std::string_view target, std::string_view path,
                     const vostrane::ProbeResult& result) {
    json object = FileObject(target, path);
    object["state"] = Word(result.state);
    if (result.state == vostrane::ShortcutState::Unreadable) AddReason(object, result.failure);
    return Line(object);
}

std::string SummaryLine(Command command, bool dryRun, const Tally& total) {
    json summary{{"command", CommandName(command)}};
    if (command == Command::Status) {
        // Each count adds files and bookmarks: 2 converted files and 3 converted bookmarks give
        // "converted" 5. A state that never occurred is still written, as 0.
        for (vostrane::ShortcutState state : kAllStates) summary[Word(state)] = total[state];
    } else {
        summary["dry_run"] = dryRun;
        // Summed in a copy, because AddOutcomeCounts takes one array while the tally keeps files
        // and bookmarks apart.
        Counts both = total.files;
        both += total.bookmarks;
        vostrane::report::AddOutcomeCounts(summary, both.outcomes);
    }
    return Line(json{{"summary", summary}});
}

std::string BookmarkLine(const StorePlace& place, const vostrane::browsers::Bookmark& bookmark,
                         vostrane::RewriteOutcome outcome, vostrane::Reason reason) {
    json object = BookmarkObject(place, bookmark);
    object["outcome"] = Word(outcome);
    // Goes by the reason and not by the outcome, unlike FileLine, so a caller with nothing to
    // explain must pass Reason::None.
    if (reason != vostrane::Reason::None) AddReason(object, reason);
    return Line(object);
}

std::string BookmarkLine(const StorePlace& place, const vostrane::browsers::Bookmark& bookmark,
                         vostrane::ShortcutState state) {
    json object = BookmarkObject(place, bookmark);
    object["state"] = Word(state);
    return Line(object);
}

std::string StoreLine(const StorePlace& place, const vostrane::browsers::StoreSummary& summary,
                      bool probed) {
    json store{{"signed_in", summary.signedIn},
               {"syncs", summary.syncs},
               {"encrypted_copy", Word(summary.encryptedCopy)}};
    // The counts are left out when the bookmarks were not read, so that an unread store does not
    // look like one with none. A store read with 2 routed and 0 not routed gives "converted" 2 and
    // "not-converted" 0.
    if (probed && summary.bookmarksRead) {
        store[Word(vostrane::ShortcutState::Converted)] = summary.routed;
        store[Word(vostrane::ShortcutState::NotConverted)] = summary.notRouted;
    }
    // Independent of the counts above: a store can carry both them and a refusal.
    if (summary.refusal != vostrane::Reason::None)
        AddReason(store, summary.refusal, "refused", "refused_code");
    json object = StoreObject(place);
    object["store"] = store;
    return Line(object);
}

}  // namespace vostrane::cli::report
