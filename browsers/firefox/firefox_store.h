#pragma once
// The bookmarks of one Firefox profile, in its places.sqlite.
#include <string>

#include "bookmark_store.h"

namespace vostrane::browsers::firefox {

class FirefoxStore : public BookmarkStore {
public:
    // `file` is the database of the profile folder `profile`.
    FirefoxStore(std::string file, std::string profile);

    const std::string& Path() const override { return m_file; }
    const std::string& Profile() const override { return m_profile; }

    // Every change happens in one SQLite transaction while the profile folder's lock is held: a
    // kill or a full disk leaves the bookmarks as they were or all changed. Left alone: a
    // profile that Firefox has open, a database whose stored address hashes are not the ones
    // this program computes, one Firefox keeps encrypted and one that is not Firefox's.
    StoreSummary Rewrite(Direction direction, const RewriteOptions& options,
                         StoreObserver& observer) override;
    StoreSummary Probe(StoreObserver& observer) override;

private:
    struct Reading;
    // Opens and reads the database, and decides whether its bookmarks may change. For a rewrite
    // (`rewrite` given) the profile folder's lock is taken first and held as long as `reading`.
    void Read(Reading& reading, const RewriteOptions* rewrite) const;

    std::string m_file;
    std::string m_profile;
};

}  // namespace vostrane::browsers::firefox
