#pragma once
// One bookmarks file of a Chromium-family profile (Edge, Chrome, Chromium): `Bookmarks`, or
// `AccountBookmarks` for the bookmarks kept in a signed-in account.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bookmark_store.h"
#include "folder.h"

namespace vostrane::browsers::chromium {

class ChromiumStore : public BookmarkStore {
public:
    // `file` lies in the profile folder `profile`, which lies in the User Data folder `userData`
    // that a running browser holds. A profile folder found as `found` is left alone unless it
    // is still that folder when the store is read and again when it is written: a link put in
    // its place, or in the place of a folder above it, would lead elsewhere.
    ChromiumStore(std::string file, std::string profile, std::string userData,
                  std::optional<fs::FolderId> found = std::nullopt);

    const std::string& Path() const override { return m_file; }
    const std::string& Profile() const override { return m_profile; }

    // The file is rewritten through a temporary copy and one replace while the profile folder's
    // lock is held. It is left alone when a browser holds the User Data folder, when its checksum
    // is not the one this program computes, and when it syncs (if asked) or its changes cannot
    // all be recorded for sync. An encrypted copy beside it is set aside first, so that the
    // browser, which may read that copy in preference, rebuilds it from the changed file.
    StoreSummary Rewrite(Direction direction, const RewriteOptions& options,
                         StoreObserver& observer) override;
    StoreSummary Probe(StoreObserver& observer) override;

private:
    struct Reading;
    // Opens and reads the store, and decides whether its bookmarks may change: every refusal but
    // those that come of writing. For a rewrite (`rewrite` given) the profile folder's lock is
    // taken first and held as long as `reading`.
    void Read(Reading& reading, const RewriteOptions* rewrite) const;
    bool IsStillFound(const fs::Folder& profile) const;
    // Puts the store with `urls` and, where it syncs, `syncMetadata` in its place; the refusal
    // when it could not.
    StoreRefusal Replace(Reading& reading, const std::vector<std::string_view>& urls,
                         const std::string& syncMetadata) const;

    std::string m_file;
    std::string m_profile;
    std::string m_userData;
    std::string m_encryptedCopy;  // where the browser keeps the file's encrypted copy
    std::optional<fs::FolderId> m_found;
};

}  // namespace vostrane::browsers::chromium
