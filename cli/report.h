#pragma once
// The report for deployment tools: JSON Lines, one object per shortcut file in the order the
// console shows them, then one summary object.
//
//   {"folder":"C:\\...\\Favorites","path":"C:\\...\\Favorites\\a.url","outcome":"changed"}
//   {"folder":"...","path":"...","outcome":"failed","reason":"read-only","code":"read_only"}
//   {"folder":"...","path":"...","state":"not-converted"}                     (status)
//   {"summary":{"command":"convert","dry_run":false,"changed":1,...,"failed":1}}
//
// A browser's bookmarks get an object each, counted as shortcut files are, and each store one
// more that says what stood in its way:
//
//   {"folder":"...","path":".../Default/Bookmarks","profile":".../Default",
//    "bookmark":{"folders":["Bookmarks bar"],"name":"..."},"outcome":"changed"}
//   {"folder":"...","path":"...","profile":"...","store":{"signed_in":false,
//    "encrypted_copy":"beside-plain","converted":3,"not-converted":1,"refused":"...",
//    "refused_code":"..."}}
//
// Every reason comes as an English phrase and, beside it, a code that stays the same from
// release to release ("code" beside "reason", "refused_code" beside "refused"): what a
// deployment tool should match.
//
// "folder" is the FOLDER or FILE argument the file was found under. Paths are UTF-8: on
// Windows converted from the ANSI code page, on POSIX the name's bytes, where each byte that
// is not part of valid UTF-8 becomes U+FFFD.
#include <string>
#include <string_view>

#include "bookmark_store.h"
#include "json_lines.h"
#include "options.h"
#include "tally.h"

namespace vostrane::cli::report {

// The report's words for the outcomes and states, also the summary's keys.
using vostrane::report::Word;
const char* Word(vostrane::ShortcutState state);

// One line of the report, with its line end. `target` and `path` are UTF-8.
std::string FileLine(std::string_view target, std::string_view path,
                     const vostrane::RewriteResult& result);
std::string FileLine(std::string_view target, std::string_view path,
                     const vostrane::ProbeResult& result);
std::string SummaryLine(Command command, bool dryRun, const Tally& total);

// Where a bookmark or store was found: the argument, the store's file and its profile folder.
struct StorePlace {
    std::string_view target;
    std::string_view path;
    std::string_view profile;
};
// `reason` is given for a bookmark that failed.
std::string BookmarkLine(const StorePlace& place, const vostrane::browsers::Bookmark& bookmark,
                         vostrane::RewriteOutcome outcome, vostrane::Reason reason);
std::string BookmarkLine(const StorePlace& place, const vostrane::browsers::Bookmark& bookmark,
                         vostrane::ShortcutState state);
// The routed and not routed counts only for a probe.
std::string StoreLine(const StorePlace& place, const vostrane::browsers::StoreSummary& summary,
                      bool probed);

using vostrane::report::File;

}  // namespace vostrane::cli::report
