#pragma once
// One bookmarks file of a Chromium-family profile (Edge, Chrome, Chromium): `Bookmarks`, or
// `AccountBookmarks` for the bookmarks kept in a signed-in account.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vostrane/os/folder.h"
#include "profile_store.h"

namespace vostrane::browsers::chromium {

// The file is rewritten through a temporary copy, flushed to disk, and one replace. It is left
// alone when a browser holds the User Data folder, when its checksum is not the one this program
// computes, and when it syncs (if asked) or its changes cannot all be recorded for sync. An
// encrypted copy beside it is set aside first, so that the browser, which may read that copy in
// preference, rebuilds it from the changed file.
class ChromiumStore : public ProfileStore {
public:
    // `file` lies in the profile folder `profile`, which lies in the User Data folder `userData`
    // that a running browser holds; `found` as for every ProfileStore.
    ChromiumStore(std::string file, std::string profile, std::string userData,
                  std::optional<fs::FolderId> found = std::nullopt);

private:
    struct FileReading;
    std::unique_ptr<Reading> Read(const fs::Folder& profile, Purpose purpose) const override;
    bool BrowserRunning() const override;
    Reason CannotWrite(Reading& reading, const fs::Folder& profile,
                       const std::vector<Change>& changes) const override;
    Reason Write(Reading& reading, const fs::Folder& profile,
                 const std::vector<Change>& changes) const override;

    std::string m_userData;
    std::string m_encryptedCopy;  // where the browser keeps the file's encrypted copy
};

}  // namespace vostrane::browsers::chromium
