#include "bookmark_store.h"

namespace vostrane::browsers {

BookmarkResult EditBookmark(std::string_view address, Direction direction) {
    BookmarkResult result;
    AddressEdit edit = EditAddress(address, direction);
    result.address = std::move(edit.edited);
    if (edit.refusal != Reason::None) {
        result.outcome = BookmarkOutcome::Failed;
        result.addressRefusal = edit.refusal;
    } else if (edit.changes) {
        result.outcome = BookmarkOutcome::Changed;
    }
    return result;
}

RefusedStore::RefusedStore(std::string path, std::string profile, Reason refusal)
    : m_path(std::move(path)), m_profile(std::move(profile)), m_refusal(refusal) {}

StoreSummary RefusedStore::Rewrite(Direction, const RewriteOptions&, StoreObserver& observer) {
    return Probe(observer);
}

StoreSummary RefusedStore::Probe(StoreObserver&) {
    StoreSummary summary;
    summary.refusal = m_refusal;
    return summary;
}

void SettleBookmark(BookmarkResult& result, Reason refusal, std::string_view original) {
    if (result.outcome != BookmarkOutcome::Changed || refusal == Reason::None) return;
    result.outcome = BookmarkOutcome::Failed;
    result.storeRefusal = refusal;
    result.address = original;
}

bool ListedProfileOpened(fs::OpenStatus opened, const std::string& profile, Stores& stores) {
    switch (opened) {
    case fs::OpenStatus::Opened: return true;
    case fs::OpenStatus::Link:
        stores.push_back(std::make_unique<RefusedStore>(profile, profile, Reason::ProfileIsLink));
        return false;
    case fs::OpenStatus::Unreadable:
        stores.push_back(std::make_unique<RefusedStore>(profile, profile, Reason::Unreadable));
        return false;
    // Listed, but no profile folder: a profile removed since, which holds no bookmarks.
    case fs::OpenStatus::Gone:
    case fs::OpenStatus::NotAFile: return false;
    }
    return false;
}

}  // namespace vostrane::browsers
