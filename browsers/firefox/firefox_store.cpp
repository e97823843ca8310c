#include "firefox_store.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_set>

#include "browser_system.h"
#include "vostrane/os/file_replacement.h"
#include "vostrane/os/folder.h"
#include "vostrane/os/input_file.h"
#include "vostrane/os/path.h"
#include "our_addon.h"
#include "places.h"
#include "places_address.h"

namespace vostrane::browsers::firefox {
namespace {

Bookmark BookmarkOf(const PlacesBookmark& bookmark, const std::vector<PlacesFolder>& folders) {
    return Bookmark{FolderPath(folders, bookmark.folder), std::string(bookmark.title),
                    std::string(bookmark.url)};
}

// SQLite writes these beside the database.
constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};
constexpr char kLogSuffix[] = "-wal";

}  // namespace

bool DatabaseFilesArePlain(const fs::Folder& profile, const std::string& file) {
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

// The database as read, still open in its transaction.
struct FirefoxStore::DatabaseReading : Reading {
    // A running Firefox's database copied, with its log: outlives the database opened in it.
    system::PrivateFolder snapshot;
    std::unique_ptr<Places> places = std::make_unique<Places>();
    bool writing = false;  // opened for writing
    PlacesTree tree;

    std::size_t Count() const override { return tree.bookmarks.size(); }
    std::string_view Address(std::size_t bookmark) const override {
        return tree.bookmarks[bookmark].url;
    }
    Bookmark Describe(std::size_t bookmark) const override {
        return BookmarkOf(tree.bookmarks[bookmark], tree.folders);
    }
};

FirefoxStore::FirefoxStore(std::string file, std::string profile, std::optional<fs::FolderId> found)
    : ProfileStore(std::move(file), std::move(profile), found) {}

bool FirefoxStore::BrowserRunning() const { return system::FirefoxHoldsProfile(Profile()); }

std::unique_ptr<ProfileStore::Reading> FirefoxStore::Read(const fs::Folder& profile,
                                                          Purpose purpose) const {
    auto reading = std::make_unique<DatabaseReading>();
    StoreSummary& summary = reading->summary;
    // Our add-on routes the bookmarks through Firefox itself, while it runs, and a probe still
    // tells what they are. It leaves a tagged one (its tags would stay with the old address, see
    // addon_tags.h): while Firefox is closed, a rewrite routes those, tags and all.
    const bool leftToExtension = HasOurAddon(profile, profile.Path());
    if (leftToExtension && purpose != Purpose::Probe && BrowserRunning()) {
        summary.refusal = Reason::LeftToExtension;
        return reading;
    }
    // SQLite opens the database by name, following no link: by the held folder's own path, in
    // which none stands, whatever links led to the folder (the administrator's, or one followed
    // as asked).
    const std::string folder = profile.PathForLibraries();
    if (folder.empty() || !DatabaseFilesArePlain(profile, Path())) {
        summary.refusal = Reason::Unreadable;
        return reading;
    }
    const std::string database = fs::Join(folder, fs::Name(Path()));
    // Only a rewrite that writes opens the database for writing; a running Firefox's is read.
    reading->writing = purpose == Purpose::Write;
    switch (reading->places->Open(database,
                                  reading->writing ? PlacesAccess::Write : PlacesAccess::Read)) {
    case PlacesOpen::Opened: break;
    case PlacesOpen::NotADatabase:
    case PlacesOpen::NotPlaces: summary.refusal = Reason::NotBookmarks; return reading;
    case PlacesOpen::Busy:
        // A running Firefox's bookmarks are read from a copy, so that each one that needs a
        // change is told with the reason it is left alone.
        if (reading->writing || !BrowserRunning() || !ReadSnapshot(*reading, database)) {
            summary.refusal = Reason::BrowserRunning;
            return reading;
        }
        break;
    case PlacesOpen::Unreadable: summary.refusal = Reason::Unreadable; return reading;
    }
    // SQLite found the database by its path: the folder there must still be the one held.
    if (!IsStillAt(profile, folder)) {
        summary.refusal = Reason::FolderReplaced;
        return reading;
    }
    switch (reading->places->ReadBookmarks(reading->tree)) {
    case BookmarksRead::Read: break;
    case BookmarksRead::Unreadable: summary.refusal = Reason::Unreadable; return reading;
    case BookmarksRead::Damaged: summary.refusal = Reason::Damaged; return reading;
    case BookmarksRead::TooDeep: summary.refusal = Reason::TooDeep; return reading;
    }
    summary.bookmarksRead = true;
    // Each change raises its bookmark's syncChangeCounter, as Firefox's own edits do, so that
    // Firefox Sync carries it to the user's other devices.
    summary.syncs = reading->tree.synced;
    for (const PlacesBookmark& row : reading->tree.bookmarks)
        if (UrlHash(row.url) != row.urlHash) {
            summary.refusal = Reason::AddressHashMismatch;
            break;
        }
    if (leftToExtension && summary.refusal == Reason::None) {
        if (purpose == Purpose::Probe)
            summary.refusal = Reason::LeftToExtension;
        else
            summary.refusal = KeepOnlyTagged(*reading);
    } else if (leftToExtension) {
        summary.refusal = Reason::LeftToExtension;
    }
    return reading;
}

Reason FirefoxStore::KeepOnlyTagged(DatabaseReading& reading) const {
    std::unordered_set<std::string> tagged;
    if (!reading.places->ReadTaggedAddresses(tagged)) return Reason::Unreadable;
    std::vector<PlacesBookmark>& bookmarks = reading.tree.bookmarks;
    bookmarks.erase(std::remove_if(bookmarks.begin(), bookmarks.end(),
                                   [&](const PlacesBookmark& row) {
                                       return tagged.count(std::string(row.url)) == 0;
                                   }),
                    bookmarks.end());
    return bookmarks.empty() ? Reason::LeftToExtension : Reason::None;
}

bool OpenCopy(const std::string& database, system::PrivateFolder& copy, Places& places) {
    // Firefox keeps its database to itself while it runs, but its bytes can be read: the copy
    // shows the bookmarks as Firefox holds them, its latest changes in the log included.
    const std::string name = fs::Name(database);
    const std::string log = database + kLogSuffix;
    if (!copy.Make() || !copy.CopyIn(database, name) ||
        (fs::EntryExists(log) && !copy.CopyIn(log, name + kLogSuffix)))
        return false;
    for (const char* suffix : kCompanionSuffixes) copy.Forget(name + suffix);
    return places.Open(fs::Join(copy.Path(), name), PlacesAccess::Write) == PlacesOpen::Opened;
}

bool FirefoxStore::ReadSnapshot(DatabaseReading& reading, const std::string& database) const {
    reading.places = std::make_unique<Places>();
    return OpenCopy(database, reading.snapshot, *reading.places);
}

Reason FirefoxStore::CannotWrite(Reading& base, const fs::Folder& profile,
                                 const std::vector<Change>&) const {
    auto& reading = static_cast<DatabaseReading&>(base);
    fs::InputFile input;
    if (input.Open(profile, Path()) != fs::OpenStatus::Opened) return Reason::Unreadable;
    if (const Reason refused = fs::FileReplacement::RefusalFor(input); refused != Reason::None)
        return refused;
    return reading.writing && reading.places->ReadOnly() ? Reason::ReadOnly : Reason::None;
}

Reason FirefoxStore::Write(Reading& base, const fs::Folder&,
                           const std::vector<Change>& changes) const {
    auto& reading = static_cast<DatabaseReading&>(base);
    // Each place once, by place, with the new address of whichever of its bookmarks came first.
    std::vector<PlaceMove> moves;
    moves.reserve(changes.size());
    for (const Change& change : changes)
        moves.push_back({reading.tree.bookmarks[change.bookmark].place, change.address});
    std::stable_sort(moves.begin(), moves.end(),
                     [](const PlaceMove& a, const PlaceMove& b) { return a.place < b.place; });
    moves.erase(
        std::unique(moves.begin(), moves.end(),
                    [](const PlaceMove& a, const PlaceMove& b) { return a.place == b.place; }),
        moves.end());
    return reading.places->MoveAndCommit(moves) ? Reason::None : Reason::CannotCommit;
}

}  // namespace vostrane::browsers::firefox
