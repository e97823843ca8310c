#pragma once
// The bookmarks of one Firefox profile, in its places.sqlite.
#include <optional>
#include <string>

#include "bookmark_store.h"
#include "folder.h"

namespace vostrane::browsers::firefox {

// Whether the database `file` in the held `profile` folder, and the files SQLite keeps beside
// it, are plain files or not there: through a link in their place SQLite would read and write
// wherever the profile's owner chose.
bool DatabaseFilesArePlain(const fs::Folder& profile, const std::string& file);

class FirefoxStore : public BookmarkStore {
public:
    // `file` is the database of the profile folder `profile`. A profile folder found as `found`
    // is left alone unless it is still that folder when the store is read, before and after
    // SQLite opens the database by its path: a link put in its place, or in the place of a
    // folder above it, would lead elsewhere.
    FirefoxStore(std::string file, std::string profile,
                 std::optional<fs::FolderId> found = std::nullopt);

    const std::string& Path() const override { return m_file; }
    const std::string& Profile() const override { return m_profile; }

    // Every change happens in one SQLite transaction while the profile folder's lock is held: a
    // kill or a full disk leaves the bookmarks as they were or all changed. Left alone: a
    // profile that Firefox has open, a database whose stored address hashes are not the ones
    // this program computes, and one that is damaged or not Firefox's.
    StoreSummary Rewrite(Direction direction, const RewriteOptions& options,
                         StoreObserver& observer) override;
    StoreSummary Probe(StoreObserver& observer) override;

private:
    struct Reading;
    // Opens and reads the database, and decides whether its bookmarks may change. For a rewrite
    // (`rewrite` given) the profile folder's lock is taken first and held as long as `reading`.
    void Read(Reading& reading, const RewriteOptions* rewrite) const;
    // Whether the database may not be written: refused as a read-only shortcut file is.
    bool IsReadOnly(Reading& reading) const;
    // Whether the folder at the profile's path is the one found.
    bool IsStillFound(const fs::Folder& profile) const;

    std::string m_file;
    std::string m_profile;
    std::optional<fs::FolderId> m_found;
};

}  // namespace vostrane::browsers::firefox
