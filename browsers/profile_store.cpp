#include "profile_store.h"

#include "vostrane/os/folder_lock.h"

namespace vostrane::browsers {
// One bookmark of a reading, described only when the observer asks.
class ProfileStore::BookmarkOfReading final : public StoredBookmark {
public:
    BookmarkOfReading(const Reading& reading, std::size_t index)
        : m_reading(reading), m_index(index) {}
    Bookmark Describe() const override { return m_reading.Describe(m_index); }

private:
    const Reading& m_reading;
    std::size_t m_index;
};

ProfileStore::ProfileStore(std::string file, std::string profile, std::optional<fs::FolderId> found)
    : m_file(std::move(file)), m_profile(std::move(profile)), m_found(found) {}

Reason ProfileStore::OpenProfile(fs::Folder& profile) const {
    if (profile.Open(m_profile) != fs::OpenStatus::Opened) return Reason::Unreadable;
    if (m_found && !(profile.Id() == *m_found)) return Reason::FolderReplaced;
    return Reason::None;
}

bool ProfileStore::IsStillAt(const fs::Folder& held, const std::string& path) {
    fs::Folder again;
    return again.Open(path) == fs::OpenStatus::Opened && again.Id() == held.Id();
}

Reason ProfileStore::Decide(const StoreSummary& summary, bool running,
                            const RewriteOptions* options) {
    if (summary.refusal != Reason::None) return summary.refusal;
    if (running) return Reason::BrowserRunning;
    if (summary.syncs && options && options->leaveSynced) return Reason::Synced;
    return Reason::None;
}

StoreSummary ProfileStore::Rewrite(Direction direction, const RewriteOptions& options,
                                   StoreObserver& observer) {
    fs::Folder profile;
    StoreSummary unopened;
    if ((unopened.refusal = OpenProfile(profile)) != Reason::None) return unopened;
    const fs::FolderLock lock(profile);
    const bool running = BrowserRunning();
    const std::unique_ptr<Reading> reading =
        Read(profile, options.dryRun || running ? Purpose::DryRun : Purpose::Write);
    StoreSummary& summary = reading->summary;
    if (!summary.bookmarksRead) return summary;

    // Each bookmark's edit, and the new addresses one after the other in one buffer: each held
    // on its own would cost more than its size again, and they are most of what a rewrite holds
    // beside the store.
    struct Edited {
        BookmarkEdit edit;
        std::size_t end = 0;  // where its new address ends in `addresses`
    };
    std::vector<Edited> edited(reading->Count());
    std::string addresses;
    for (std::size_t i = 0; i < edited.size(); ++i) {
        edited[i].edit = EditBookmark(reading->Address(i), direction, addresses);
        edited[i].end = addresses.size();
    }
    auto newAddress = [&](std::size_t i) {
        const std::size_t begin = i > 0 ? edited[i - 1].end : 0;
        return std::string_view(addresses).substr(begin, edited[i].end - begin);
    };
    std::vector<Change> changes;
    for (std::size_t i = 0; i < edited.size(); ++i)
        if (edited[i].edit.outcome == BookmarkOutcome::Changed)
            changes.push_back({i, newAddress(i)});
    Reason refusal = Decide(summary, running, &options);
    if (!changes.empty() && refusal == Reason::None)
        refusal = CannotWrite(*reading, profile, changes);
    if (!changes.empty() && refusal == Reason::None && !options.dryRun) {
        if (BrowserRunning())
            refusal = Reason::BrowserRunning;
        else if (!IsStillAt(profile, m_profile))
            refusal = Reason::FolderReplaced;
        else
            refusal = Write(*reading, profile, changes);
    }
    for (std::size_t i = 0; i < edited.size(); ++i)
        observer.BookmarkRewritten(
            BookmarkOfReading(*reading, i),
            SettledBookmark(edited[i].edit, refusal, reading->Address(i), newAddress(i)));
    summary.refusal = refusal;
    return summary;
}

StoreSummary ProfileStore::Probe(StoreObserver& observer) {
    fs::Folder profile;
    StoreSummary unopened;
    if ((unopened.refusal = OpenProfile(profile)) != Reason::None) return unopened;
    const bool running = BrowserRunning();
    const std::unique_ptr<Reading> reading = Read(profile, Purpose::Probe);
    StoreSummary& summary = reading->summary;
    if (!summary.bookmarksRead) return summary;
    summary.refusal = Decide(summary, running, nullptr);
    for (std::size_t i = 0; i < reading->Count(); ++i) {
        // Only an address the rule may route is routed or not: a bookmarklet or a local file is
        // neither, and is left out.
        if (!IsWebAddress(reading->Address(i))) continue;
        const bool routed = IsRouted(reading->Address(i));
        ++(routed ? summary.routed : summary.notRouted);
        observer.BookmarkProbed(BookmarkOfReading(*reading, i), routed);
    }
    return summary;
}

}  // namespace vostrane::browsers
