#include "profile_store.h"

#include <algorithm>
#include <deque>

#include "vostrane/os/folder_lock.h"

namespace vostrane::browsers {
namespace {

// Texts kept one after the other in blocks that never move, so that a view of one stays good
// while more are added.
class AddressBlocks {
public:
    std::string_view Add(std::string_view text) {
        if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < text.size())
            m_blocks.emplace_back().reserve(std::max(kBlock, text.size()));
        std::string& block = m_blocks.back();
        const std::size_t at = block.size();
        block.append(text);
        return std::string_view(block).substr(at);
    }

private:
    static constexpr std::size_t kBlock = 64 << 10;
    std::deque<std::string> m_blocks;
};

}  // namespace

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

    // Each bookmark's edit; the changes' new addresses are kept one after the other in blocks:
    // each held on its own would cost more than its size again, and they are most of what a
    // rewrite holds beside the store.
    std::vector<BookmarkEdit> edits(reading->Count());
    AddressBlocks addresses;
    std::string address;
    std::vector<Change> changes;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        address.clear();
        edits[i] = EditBookmark(reading->Address(i), direction, address);
        if (edits[i].outcome == BookmarkOutcome::Changed)
            changes.push_back({i, addresses.Add(address)});
    }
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
    // The changes are in the bookmarks' order.
    auto change = changes.cbegin();
    for (std::size_t i = 0; i < edits.size(); ++i) {
        std::string_view changed;
        if (change != changes.cend() && change->bookmark == i) changed = (change++)->address;
        observer.BookmarkRewritten(
            BookmarkOfReading(*reading, i),
            SettledBookmark(edits[i], refusal, reading->Address(i), changed));
    }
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
