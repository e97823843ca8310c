#pragma once
// Firefox's bookmarks in a profile's places.sqlite: read in the order Firefox shows them, and
// moved to other addresses as Firefox moves a bookmark whose address is edited.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sqlite_database.h"

namespace vostrane::browsers::firefox {

// A folder of bookmarks, as Firefox shows it.
struct PlacesFolder {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t parent = kNone;  // the folder that holds it; none for the roots' own folders
    std::string title;
};

// The titles of `folders[folder]` and of the folders that hold it, outermost first.
std::vector<std::string> FolderPath(const std::vector<PlacesFolder>& folders, std::size_t folder);

// One bookmark as Firefox shows it: not a folder, separator or tag.
struct PlacesBookmark {
    std::int64_t place = 0;                    // its address's row in moz_places
    std::size_t folder = PlacesFolder::kNone;  // the innermost folder that holds it
    std::string_view title;                    // in its tree's text
    std::string_view url;                      // in its tree's text
    std::int64_t urlHash = 0;                  // as stored
};

// The bookmarks read, in Firefox's order, with the folders that hold them. Their titles and
// addresses are kept one after the other in one buffer rather than each on its own.
struct PlacesTree {
    std::vector<PlacesBookmark> bookmarks;
    std::vector<PlacesFolder> folders;
    std::vector<char> text;
    // Whether Firefox Sync has carried these bookmarks: it marks each bookmark it has uploaded.
    bool synced = false;
};

// A bookmarked address, and the address its bookmarks are to have instead.
struct PlaceMove {
    std::int64_t place = 0;
    std::string_view url;
};

enum class PlacesOpen {
    Opened,
    NotADatabase,  // SQLite reads no database in the file: a damaged one, or another file
    NotPlaces,     // a database without Firefox's bookmarks
    Busy,          // another program holds the database
    Unreadable,
};

enum class PlacesAccess {
    // Reading only, writing nothing anywhere: a database without a log or journal beside it is
    // read as it stands, and one with a write-ahead log is read with its log, which stays as it is.
    Read,
    // A rewrite: the one transaction that every change happens in begins at once, holding off
    // every other writer until MoveAndCommit or the end.
    Write,
};

enum class BookmarksRead {
    Read,
    Unreadable,
    Damaged,  // a folder holds itself, through its folders' parents; a bookmark the root does not
              // reach
    TooDeep,  // folders nest far deeper than anyone files bookmarks
};

class Places {
public:
    PlacesOpen Open(const std::string& path, PlacesAccess access);
    // Whether SQLite could open the database for reading only, whatever was asked.
    bool ReadOnly() const { return m_database.ReadOnly(); }

    // Every bookmark, in Firefox's order: each folder's children by position, a folder before
    // its children, and the folders that hold them; `tree` is filled anew.
    BookmarksRead ReadBookmarks(PlacesTree& tree);
    // Every address that carries a tag: a tag is a folder below the tags root, and each of its
    // entries binds the tag to an address. False when they cannot be read.
    bool ReadTaggedAddresses(std::unordered_set<std::string>& addresses);

    // After ReadBookmarks, in the transaction of a PlacesAccess::Write: points every bookmark of
    // each `moves` place, its tag entries and its keyword at the row of the new address (found,
    // or made as Firefox makes one), keeps both rows' foreign_count, marks both for Firefox to
    // recompute their frecency, and raises the bookmarks' lastModified and syncChangeCounter, so
    // that Firefox Sync carries the change. Commits only when the pages of the tables changed
    // were sound, as they stood before the change. False, with nothing changed, when any of it
    // fails.
    bool MoveAndCommit(const std::vector<PlaceMove>& moves);

private:
    Database m_database;
    std::string m_path;
    bool m_inTransaction = false;
    // How many bookmarks (tag entries included) point at each place, as ReadBookmarks found:
    // (place, count), sorted by place.
    std::vector<std::pair<std::int64_t, std::int64_t>> m_references;
    bool m_referencesCounted = false;
};

}  // namespace vostrane::browsers::firefox
