#include "firefox_store.h"

#include <map>
#include <optional>

#include "browser_system.h"
#include "file_replacement.h"
#include "folder.h"
#include "folder_lock.h"
#include "input_file.h"
#include "places.h"
#include "places_address.h"

namespace vostrane::browsers::firefox {
namespace {

Bookmark BookmarkOf(const PlacesBookmark& bookmark, const std::vector<PlacesFolder>& folders) {
    return Bookmark{FolderPath(folders, bookmark.folder), bookmark.title, bookmark.url};
}

}  // namespace

bool DatabaseFilesArePlain(const fs::Folder& profile, const std::string& file) {
    // SQLite writes these beside the database.
    static constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};
    fs::InputFile input;
    if (input.Open(profile, file) != fs::OpenStatus::Opened) return false;
    input.Close();
    for (const char* suffix : kCompanionSuffixes) {
        const fs::OpenStatus companion = input.Open(profile, file + suffix);
        input.Close();
        if (companion != fs::OpenStatus::Opened && companion != fs::OpenStatus::Gone) return false;
    }
    return true;
}

// The database as read, still open in its transaction, and what it says of itself.
struct FirefoxStore::Reading {
    fs::Folder profile;
    std::optional<fs::FolderLock> lock;
    Places places;
    bool writing = false;  // opened for writing
    std::vector<PlacesBookmark> bookmarks;
    std::vector<PlacesFolder> folders;
    StoreSummary summary;
};

FirefoxStore::FirefoxStore(std::string file, std::string profile, std::optional<fs::FolderId> found)
    : m_file(std::move(file)), m_profile(std::move(profile)), m_found(found) {}

bool FirefoxStore::IsStillFound(const fs::Folder& profile) const {
    return !m_found || profile.Id() == *m_found;
}

void FirefoxStore::Read(Reading& reading, const RewriteOptions* rewrite) const {
    StoreSummary& summary = reading.summary;
    if (reading.profile.Open(m_profile) != fs::OpenStatus::Opened ||
        !DatabaseFilesArePlain(reading.profile, m_file)) {
        summary.refusal = StoreRefusal::Unreadable;
        return;
    }
    if (!IsStillFound(reading.profile)) {
        summary.refusal = StoreRefusal::FolderReplaced;
        return;
    }
    if (rewrite) reading.lock.emplace(reading.profile);
    // Only a rewrite that writes opens the database for writing; a running Firefox's is read.
    const bool running = system::FirefoxHoldsProfile(m_profile);
    const PlacesAccess access =
        !running && rewrite && !rewrite->dryRun ? PlacesAccess::Write : PlacesAccess::Read;
    reading.writing = access == PlacesAccess::Write;
    switch (reading.places.Open(m_file, access)) {
    case PlacesOpen::Opened: break;
    case PlacesOpen::NotADatabase:
    case PlacesOpen::NotPlaces: summary.refusal = StoreRefusal::NotBookmarks; return;
    case PlacesOpen::Busy: summary.refusal = StoreRefusal::BrowserRunning; return;
    case PlacesOpen::Unreadable: summary.refusal = StoreRefusal::Unreadable; return;
    }
    // SQLite found the database by its path: the folder there must still be the one held.
    fs::Folder again;
    if (again.Open(m_profile) != fs::OpenStatus::Opened || !(again.Id() == reading.profile.Id())) {
        summary.refusal = StoreRefusal::FolderReplaced;
        return;
    }
    switch (reading.places.ReadBookmarks(reading.bookmarks, reading.folders)) {
    case BookmarksRead::Read: break;
    case BookmarksRead::Unreadable: summary.refusal = StoreRefusal::Unreadable; return;
    case BookmarksRead::Damaged: summary.refusal = StoreRefusal::Damaged; return;
    case BookmarksRead::TooDeep: summary.refusal = StoreRefusal::TooDeep; return;
    }
    summary.bookmarksRead = true;
    // Each change raises its bookmark's syncChangeCounter, as Firefox's own edits do, so that
    // Firefox Sync carries it to the user's other devices.
    summary.syncs = reading.places.Synced();
    for (const PlacesBookmark& bookmark : reading.bookmarks)
        if (UrlHash(bookmark.url) != bookmark.urlHash) {
            summary.refusal = StoreRefusal::AddressHashMismatch;
            return;
        }
    if (running)
        summary.refusal = StoreRefusal::BrowserRunning;
    else if (summary.syncs && rewrite && rewrite->leaveSynced)
        summary.refusal = StoreRefusal::Synced;
}

bool FirefoxStore::IsReadOnly(Reading& reading) const {
    // The file's own mark, as for every file the program rewrites; and for a rewrite, whether
    // SQLite could open it for writing at all.
    fs::InputFile input;
    if (input.Open(reading.profile, m_file) != fs::OpenStatus::Opened) return true;
    return fs::FileReplacement::RefusalFor(input) == fs::FileReplacement::Refusal::ReadOnly ||
           (reading.writing && reading.places.ReadOnly());
}

StoreSummary FirefoxStore::Rewrite(Direction direction, const RewriteOptions& options,
                                   StoreObserver& observer) {
    Reading reading;
    Read(reading, &options);
    StoreSummary& summary = reading.summary;
    if (!summary.bookmarksRead) return summary;

    const std::vector<PlacesBookmark>& bookmarks = reading.bookmarks;
    std::vector<BookmarkResult> results(bookmarks.size());
    // Each address once, whichever of its bookmarks came first.
    std::map<std::int64_t, std::string> newAddresses;
    for (std::size_t i = 0; i < bookmarks.size(); ++i) {
        const BookmarkResult& result = results[i] = EditBookmark(bookmarks[i].url, direction);
        if (result.outcome == BookmarkOutcome::Changed)
            newAddresses.emplace(bookmarks[i].place, result.address);
    }

    StoreRefusal refusal = summary.refusal;
    if (!newAddresses.empty() && refusal == StoreRefusal::None) {
        std::vector<PlaceMove> moves;
        for (auto& [place, url] : newAddresses) moves.push_back({place, std::move(url)});
        if (IsReadOnly(reading)) refusal = StoreRefusal::ReadOnly;
        // Asked again at the last moment: a Firefox started since holds the database.
        else if (!options.dryRun && system::FirefoxHoldsProfile(m_profile))
            refusal = StoreRefusal::BrowserRunning;
        else if (!options.dryRun && !reading.places.MoveAndCommit(moves))
            refusal = StoreRefusal::CannotCommit;
    }
    for (std::size_t i = 0; i < bookmarks.size(); ++i) {
        SettleBookmark(results[i], refusal, bookmarks[i].url);
        observer.BookmarkRewritten(BookmarkOf(bookmarks[i], reading.folders), results[i]);
    }
    summary.refusal = refusal;
    return summary;
}

StoreSummary FirefoxStore::Probe(StoreObserver& observer) {
    Reading reading;
    Read(reading, nullptr);
    StoreSummary& summary = reading.summary;
    if (!summary.bookmarksRead) return summary;
    for (const PlacesBookmark& bookmark : reading.bookmarks) {
        const bool routed = IsRouted(bookmark.url);
        ++(routed ? summary.routed : summary.notRouted);
        observer.BookmarkProbed(BookmarkOf(bookmark, reading.folders), routed);
    }
    return summary;
}

}  // namespace vostrane::browsers::firefox
