#pragma once
// The bookmarks of one Firefox profile, in its places.sqlite.
#include <optional>
#include <string>

#include "browser_system.h"
#include "vostrane/os/folder.h"
#include "places.h"
#include "profile_store.h"

namespace vostrane::browsers::firefox {

// Whether the database `file` in the held `profile` folder, and the files SQLite keeps beside
// it, are plain files or not there: through a link in their place SQLite would read and write
// wherever the profile's owner chose.
bool DatabaseFilesArePlain(const fs::Folder& profile, const std::string& file);

// Opens in `places` a copy, made in `copy`, of the database at `database` that a running Firefox
// keeps to itself, its log included; false when it cannot.
bool OpenCopy(const std::string& database, system::PrivateFolder& copy, Places& places);

// Every change happens in one SQLite transaction: a kill or a full disk leaves the bookmarks as
// they were or all changed. Left alone: a profile that Firefox has open, a database whose stored
// address hashes are not the ones this program computes, and one that is damaged or not
// Firefox's.
class FirefoxStore : public ProfileStore {
public:
    // `file` is the database of the profile folder `profile`; `found` as for every ProfileStore,
    // and checked once more after SQLite has opened the database by its path.
    FirefoxStore(std::string file, std::string profile,
                 std::optional<fs::FolderId> found = std::nullopt);

private:
    struct DatabaseReading;
    // Opens a copy of the database a running Firefox holds, in `reading`; false when it cannot.
    bool ReadSnapshot(DatabaseReading& reading, const std::string& database) const;
    // In a profile left to our add-on, keeps only the bookmarks it leaves, the tagged ones:
    // LeftToExtension when there are none.
    Reason KeepOnlyTagged(DatabaseReading& reading) const;
    std::unique_ptr<Reading> Read(const fs::Folder& profile, Purpose purpose) const override;
    bool BrowserRunning() const override;
    // Refused as a read-only shortcut file is, and where SQLite could not open it for writing.
    Reason CannotWrite(Reading& reading, const fs::Folder& profile,
                       const std::vector<Change>& changes) const override;
    Reason Write(Reading& reading, const fs::Folder& profile,
                 const std::vector<Change>& changes) const override;
};

}  // namespace vostrane::browsers::firefox
