#include "bookmark_store.h"

namespace vostrane::browsers {

BookmarkEdit EditBookmark(std::string_view address, Direction direction, std::string& edited) {
    const AddressEdit edit = AppendEditedAddress(address, direction, edited);
    if (edit.refusal != Reason::None) return {BookmarkOutcome::Failed, edit.refusal};
    return {edit.changes ? BookmarkOutcome::Changed : BookmarkOutcome::Unchanged, Reason::None};
}

BookmarkResult SettledBookmark(const BookmarkEdit& edit, Reason refusal, std::string_view original,
                               std::string_view changed) {
    BookmarkResult result;
    result.outcome = edit.outcome;
    result.addressRefusal = edit.addressRefusal;
    const bool changes = edit.outcome == BookmarkOutcome::Changed;
    if (changes && refusal != Reason::None) {
        result.outcome = BookmarkOutcome::Failed;
        result.storeRefusal = refusal;
    }
    result.address = changes && refusal == Reason::None ? changed : original;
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
