#pragma once
// Why a shortcut file, a folder, a browser's store or one bookmark was, or would be, left as it
// is: one vocabulary for the core, the stores and the console program. Each reason has a code
// that stays the same from release to release, for deployment tools to match, and an English
// phrase for people to read.
namespace vostrane {

enum class Reason {
    None,
    // Files and folders.
    Gone,                 // nothing stands at the path (any more)
    Unreadable,           // could not be opened or read
    NotAFile,             // a FIFO, socket or device named like a shortcut
    Link,                 // a link or reparse point: the link and its target are left alone
    NameOutsideCodePage,  // the name has no spelling in the program's code page
    ReadOnly,
    CannotWriteCopy,  // the temporary copy could not be created or written
    CannotReplace,    // the copy could not take the file's place
    LinkLeadsOut,     // a linked folder leading out of the folder walked: not entered
    LinkGiven,        // the folder given to walk is itself a link: not entered
    Vanished,         // renamed, removed or replaced since the walk listed it
    CannotOpen,       // a folder that is there but could not be opened
    CannotList,       // a folder whose listing could not be read to its end
    PathTooLong,      // a folder or file whose path is too long for the system's calls
    OwnReport,        // the run's own report file
    // Browsers' stores.
    NotBookmarks,      // not a store the browser would load
    ChecksumMismatch,  // its checksum is not the one computed: another browser or version
    OnlyEncrypted,     // the browser keeps these bookmarks encrypted only
    StalePlainCopy,    // the encrypted copy is newer than the plain one the program can change
    BrowserRunning,    // a browser has the profile open, or a computer elsewhere
    Synced,            // the bookmarks sync to other devices, and synced stores were to be left
    CannotSetAsideEncrypted,   // the encrypted copy could not be set aside for the browser
    AddressHashMismatch,       // its stored address hashes are not the ones computed
    CannotCommit,              // the database's transaction failed: nothing of it was kept
    FolderReplaced,            // the profile folder is no longer the one that was found
    SyncStateUnreadable,       // its sync state could not be read: a change could not be recorded
    SyncStateMismatch,         // its sync state does not describe its bookmarks
    ProfileIsLink,             // the profile folder is a link, not followed unless asked
    NotUnderstood,             // it holds what no browser writes
    TooLarge,                  // larger than this program reads
    TooDeep,                   // nested deeper than this program reads
    PreferencesNotUnderstood,  // its profile's Preferences could not be read as the browser's
    Damaged,                   // its folders hold one another, or bookmarks its root does not reach
    LeftToExtension,           // our extension routes these bookmarks in the browser: no failure
    // One bookmark's address, whose routed form the browser would not accept: it drops a
    // bookmark whose address it rejects when it loads, and loses it for good at its next save.
    OwnPort,          // the suffix would follow the address's own port
    Ipv6Literal,      // the suffix would follow a bracketed IPv6 address
    BlankInHost,      // the host ends at a blank or control character
    BackslashInHost,  // the browser ends the host at the backslash: the suffix would land in the
                      // path
    // One bookmark in a running browser, changed through the browser's extension API.
    ManagedBookmark,  // the administrator's policy holds the bookmark: the browser keeps it as is
    BrowserRefused,   // the browser refused the routed address (its own words are reported too)
    ReplyTooLarge,    // the routed address would not fit in a reply to the browser
    NoOutcome,        // the extension never told what the browser did with the change
    TaggedInFirefox,  // Firefox would keep its tags with the old address: left as it is
};

// The reason's stable code in snake case ("read_only"); empty for None.
const char* ReasonCode(Reason reason);
// A short English phrase for people; empty for None.
const char* DescribeReason(Reason reason);

}  // namespace vostrane
