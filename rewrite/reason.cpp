/*
 * Turns a Reason into two fixed texts, a short code and an English phrase. Both public functions
 * go through TextOf, which takes the reason's numeric value as an index into kReasons instead of
 * searching it. That works only while each row stands at the position of its enumerator's value,
 * so a check at compile time stops the build when the two drift apart. The texts are string
 * literals: the pointers stay valid for the whole run and are not to be freed.
 */
#include "vostrane/reason.h"

#include <cstddef>
#include <iterator>

namespace vostrane {
namespace {

// One row of the table. The lookup does not read `reason`; it is there for the compile-time check
// to compare with the row's position.
struct ReasonText {
    Reason reason;
    // Not always the enumerator's name in lower case: SyncStateMismatch has
    // "not_tracked_for_sync". Look a code up in the table rather than deriving it.
    const char* code;
    const char* phrase;
};

// In the enumeration's order, which the check below holds the table to.
constexpr ReasonText kReasons[] = {
    {Reason::None, "", ""},
    {Reason::Gone, "gone", "no such file"},
    {Reason::Unreadable, "unreadable", "could not be opened or read"},
    {Reason::NotAFile, "not_a_file", "not a regular file"},
    {Reason::Link, "link", "a link: left as it is"},
    {Reason::NameOutsideCodePage, "name_outside_code_page",
     "the name has no spelling in the code page"},
    {Reason::ReadOnly, "read_only", "read-only"},
    {Reason::CannotWriteCopy, "cannot_write_copy", "the temporary copy could not be written"},
    {Reason::CannotReplace, "cannot_replace", "the copy could not take the file's place"},
    {Reason::LinkLeadsOut, "link_leads_out",
     "a linked folder leading out of the folder: not followed"},
    {Reason::LinkGiven, "link_given", "the folder given is a link: not followed"},
    {Reason::Vanished, "vanished", "vanished since it was listed"},
    {Reason::CannotOpen, "cannot_open", "the folder could not be opened"},
    {Reason::CannotList, "cannot_list", "the folder could not be listed"},
    {Reason::PathTooLong, "path_too_long", "the path is too long for the system's calls"},
    {Reason::OwnReport, "own_report", "the run's own report: left alone"},
    {Reason::NotBookmarks, "not_bookmarks", "not a bookmarks file the browser would load"},
    {Reason::ChecksumMismatch, "checksum_mismatch",
     "its checksum is not the one computed here (another browser or version): left as it is"},
    {Reason::OnlyEncrypted, "only_encrypted",
     "the browser keeps these bookmarks encrypted only: they cannot be changed"},
    {Reason::StalePlainCopy, "stale_plain_copy",
     "the encrypted copy is newer than the plain one: the browser no longer reads the plain one"},
    {Reason::BrowserRunning, "browser_running", "the browser is running on this profile"},
    {Reason::Synced, "synced", "its bookmarks sync to other devices: left alone as asked"},
    {Reason::CannotSetAsideEncrypted, "cannot_set_aside_encrypted",
     "the encrypted copy could not be set aside"},
    {Reason::AddressHashMismatch, "address_hash_mismatch",
     "its address hashes are not the ones computed here (another browser or version): left as "
     "it is"},
    {Reason::CannotCommit, "cannot_commit",
     "the database could not be changed: it is left as it was"},
    {Reason::FolderReplaced, "folder_replaced",
     "the profile folder was replaced since it was found: left alone"},
    {Reason::SyncStateUnreadable, "sync_state_unreadable",
     "its sync state could not be read, so a change could not be recorded for sync: left as it "
     "is"},
    {Reason::SyncStateMismatch, "not_tracked_for_sync",
     "its sync state does not describe its bookmarks, so the browser would merge them anew with "
     "the other devices and a change would stand twice: left as it is"},
    {Reason::ProfileIsLink, "profile_is_link", "the profile folder is a link: not followed"},
    {Reason::NotUnderstood, "not_understood", "could not be understood: left as it is"},
    {Reason::TooLarge, "too_large", "too large to be read: left as it is"},
    {Reason::TooDeep, "too_deep", "nested too deep to be read: left as it is"},
    {Reason::PreferencesNotUnderstood, "preferences_not_understood",
     "its profile's Preferences could not be understood: left as it is"},
    {Reason::Damaged, "damaged",
     "damaged: its folders hold one another, or hold bookmarks its root does not reach, as no "
     "browser leaves them; left as it is"},
    {Reason::LeftToExtension, "left_to_extension",
     "the browser's Vostrane extension routes these bookmarks: left to it"},
    {Reason::OwnPort, "own_port",
     "the address has a port of its own: routed, the browser would drop it"},
    {Reason::Ipv6Literal, "ipv6_literal",
     "the address is an IPv6 address: routed, the browser would drop it"},
    {Reason::BlankInHost, "blank_in_host",
     "the address's host ends at a blank: routed, the browser would drop it"},
    {Reason::BackslashInHost, "backslash_in_host",
     "the address's host holds a backslash: the suffix would land in its path"},
    {Reason::ManagedBookmark, "managed_bookmark",
     "a managed bookmark: the administrator's policy keeps it as it is"},
    {Reason::BrowserRefused, "browser_refused", "the browser refused the new address"},
    {Reason::ReplyTooLarge, "reply_too_large",
     "the address is too long to be sent back to the browser: left as it is"},
    {Reason::NoOutcome, "no_outcome", "the extension did not say what the browser did with it"},
    {Reason::TaggedInFirefox, "tagged_in_firefox",
     "tagged: Firefox would leave its tags with the old address, so it is left as it is"},
};

// Compares each row's reason with its index. Row 1 holds Gone, whose value is 1, and passes; were
// Gone and Unreadable exchanged, row 1 would hold the value 2 and the answer would be false. A row
// left out in the middle shifts the later ones down and is caught the same way.
constexpr bool InEnumerationOrder() {
    for (std::size_t i = 0; i < std::size(kReasons); ++i)
        if (static_cast<std::size_t>(kReasons[i].reason) != i) return false;
    // The loop sees only the rows that exist, so a row missing at the end is caught by the count:
    // the last value plus one must equal the number of rows. A reason added at the end of the
    // enumeration has to be named here in place of TaggedInFirefox, besides getting its row.
    return static_cast<std::size_t>(Reason::TaggedInFirefox) + 1 == std::size(kReasons);
}
static_assert(InEnumerationOrder(), "every reason has one row, in the enumeration's order");

// A value past the end of the table, as a cast from a foreign number could give, falls back to the
// row of None. Callers then get empty texts, and nothing is read beyond the array. A negative
// value would become a huge index and take the same way.
const ReasonText& TextOf(Reason reason) {
    const auto index = static_cast<std::size_t>(reason);
    return index < std::size(kReasons) ? kReasons[index] : kReasons[0];
}

}  // namespace

// Never null: None and a value outside the table both give "".
const char* ReasonCode(Reason reason) { return TextOf(reason).code; }

const char* DescribeReason(Reason reason) { return TextOf(reason).phrase; }

}  // namespace vostrane
