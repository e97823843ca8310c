#include "bookmark_store.h"

namespace vostrane::browsers {

const char* DescribeStoreRefusal(StoreRefusal refusal) {
    switch (refusal) {
    case StoreRefusal::None: return "";
    case StoreRefusal::Unreadable: return "could not be opened or read";
    case StoreRefusal::NotBookmarks: return "not a bookmarks file the browser would load";
    case StoreRefusal::ChecksumMismatch:
        return "its checksum is not the one computed here (another browser or version): left as "
               "it is";
    case StoreRefusal::OnlyEncrypted:
        return "the browser keeps these bookmarks encrypted only: they cannot be changed";
    case StoreRefusal::StalePlainCopy:
        return "the encrypted copy is newer than the plain one: the browser no longer reads the "
               "plain one";
    case StoreRefusal::BrowserRunning: return "the browser is running on this profile";
    case StoreRefusal::Synced: return "its bookmarks sync to other devices: left alone as asked";
    case StoreRefusal::ReadOnly: return "read-only";
    case StoreRefusal::CannotSetAsideEncrypted: return "the encrypted copy could not be set aside";
    case StoreRefusal::CannotWriteCopy: return "the temporary copy could not be written";
    case StoreRefusal::CannotReplace: return "the copy could not take the file's place";
    case StoreRefusal::AddressHashMismatch:
        return "its address hashes are not the ones computed here (another browser or version): "
               "left as it is";
    case StoreRefusal::CannotCommit:
        return "the database could not be changed: it is left as it was";
    case StoreRefusal::FolderReplaced:
        return "the profile folder was replaced since it was found: left alone";
    case StoreRefusal::SyncStateUnreadable:
        return "its sync state could not be read, so a change could not be recorded for sync: "
               "left as it is";
    case StoreRefusal::NotTrackedForSync:
        return "a bookmark to change has no sync state to record the change in: left as it is";
    case StoreRefusal::ProfileIsLink: return "the profile folder is a link: not followed";
    case StoreRefusal::NotUnderstood: return "could not be understood: left as it is";
    case StoreRefusal::TooLarge: return "too large to be read: left as it is";
    case StoreRefusal::TooDeep: return "nested too deep to be read: left as it is";
    case StoreRefusal::PreferencesNotUnderstood:
        return "its profile's Preferences could not be understood: left as it is";
    case StoreRefusal::Damaged:
        return "damaged: its folders hold one another, as no browser leaves them; left as it is";
    }
    return "";
}

BookmarkResult EditBookmark(std::string_view address, Direction direction) {
    BookmarkResult result;
    AddressEdit edit = EditAddress(address, direction);
    result.address = std::move(edit.edited);
    if (edit.refusal != AddressRefusal::None) {
        result.outcome = BookmarkOutcome::Failed;
        result.addressRefusal = edit.refusal;
    } else if (edit.changes) {
        result.outcome = BookmarkOutcome::Changed;
    }
    return result;
}

RefusedStore::RefusedStore(std::string path, std::string profile, StoreRefusal refusal)
    : m_path(std::move(path)), m_profile(std::move(profile)), m_refusal(refusal) {}

StoreSummary RefusedStore::Rewrite(Direction, const RewriteOptions&, StoreObserver& observer) {
    return Probe(observer);
}

StoreSummary RefusedStore::Probe(StoreObserver&) {
    StoreSummary summary;
    summary.refusal = m_refusal;
    return summary;
}

void SettleBookmark(BookmarkResult& result, StoreRefusal refusal, std::string_view original) {
    if (result.outcome != BookmarkOutcome::Changed || refusal == StoreRefusal::None) return;
    result.outcome = BookmarkOutcome::Failed;
    result.storeRefusal = refusal;
    result.address = original;
}

bool ListedProfileOpened(fs::OpenStatus opened, const std::string& profile, Stores& stores) {
    switch (opened) {
    case fs::OpenStatus::Opened: return true;
    case fs::OpenStatus::Link:
        stores.push_back(
            std::make_unique<RefusedStore>(profile, profile, StoreRefusal::ProfileIsLink));
        return false;
    case fs::OpenStatus::Unreadable:
        stores.push_back(
            std::make_unique<RefusedStore>(profile, profile, StoreRefusal::Unreadable));
        return false;
    // Listed, but no profile folder: a profile removed since, which holds no bookmarks.
    case fs::OpenStatus::Gone:
    case fs::OpenStatus::NotAFile: return false;
    }
    return false;
}

}  // namespace vostrane::browsers
