/*
 * Finds browser bookmark stores, from a path on the command line, from the current user's browser
 * folders or during a folder walk, and works on them one after another. StoreDiscovery stands
 * between the rewriter and the real recorder: it forwards each event and notes stores and refused
 * folders on the way. When the walk is over, AllStores merges its finds with the stores the
 * argument named itself. ProcessStores then runs each store through a BookmarkRecorder.
 */
#include "browser_targets.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "bookmark_recorder.h"
#include "vostrane/line_rules.h"
#include "vostrane/os/path.h"
#include "store_finder.h"

namespace vostrane::cli {

namespace {

// The stores read users' files within bounds, and name each one they cannot understand. Should
// one throw all the same, only its own place fails, with that reason: every other store, and the
// report of all, still comes.
template <typename Find>
bool FindOrRefuse(const std::string& place, browsers::Stores& stores, Find find) {
    try {
        // True means the place is browser data. A throw gives true as well, since the refused
        // store added for it has to reach the output; stores found before the throw stay in the
        // list.
        return find();
    } catch (const std::exception&) {
        stores.push_back(std::make_unique<browsers::RefusedStore>(place, place,
                                                                  vostrane::Reason::NotUnderstood));
        return true;
    }
}

browsers::StoreSummary Work(const Options& options, browsers::BookmarkStore& store,
                            BookmarkRecorder& recorder) {
    if (options.command == Command::Status) return store.Probe(recorder);
    return store.Rewrite(options.direction, {options.dryRun, options.skipSynced}, recorder);
}

// One store reached by two paths: the same file of the same profile folder.
bool SameStore(const browsers::BookmarkStore& a, const browsers::BookmarkStore& b) {
    // Equal paths settle it. Otherwise both profile folders must be known and equal and the file
    // names must match, so two different files of one profile remain two stores.
    if (a.Path() == b.Path()) return true;
    const auto folderA = a.ProfileFolder(), folderB = b.ProfileFolder();
    return folderA && folderB && *folderA == *folderB &&
           vostrane::fs::Name(a.Path()) == vostrane::fs::Name(b.Path());
}

}  // namespace

bool ResolveBrowserTarget(const std::string& path, bool followLinks, Target& target) {
    // Decided by the name alone, before anything looks for stores.
    if (vostrane::IsShortcutFileName(path)) return false;
    target.isBrowserData = FindOrRefuse(path, target.stores, [&] {
        return browsers::FindStores(path, followLinks, target.stores);
    });
    return target.isBrowserData;
}

void AddBrowserTargets(std::vector<Target>& targets) {
    for (const std::string& folder : browsers::BrowserDataFolders()) {
        Target target;
        // The current user's own folders, which only that user could have linked elsewhere.
        if (FindOrRefuse(folder, target.stores,
                         [&] { return browsers::FindStores(folder, true, target.stores); })) {
            target.path = folder;
            target.isBrowserData = true;
            targets.push_back(std::move(target));
        }
    }
}

void ProcessStores(const Options& options, const std::string& target,
                   const browsers::Stores& stores, TargetOutput& output, Progress& progress) {
    BookmarkRecorder recorder(options, target, output, progress);
    for (const auto& store : stores) {
        recorder.StoreEntered(*store);
        browsers::StoreSummary summary;
        try {
            summary = Work(options, *store, recorder);
        } catch (const std::exception&) {
            // What was recorded for the store's bookmarks before the throw stays counted; the loop
            // goes on with the next store.
            summary.refusal = vostrane::Reason::NotUnderstood;
        }
        recorder.StoreDone(summary);
    }
}

void StoreDiscovery::FolderEntered(const vostrane::fs::Folder& folder) {
    m_recorder.FolderEntered(folder);
    // The answer is not needed here: whatever was found, or refused, is already in m_found.
    FindOrRefuse(folder.Path(), m_found,
                 [&] { return browsers::FindWalkedStores(folder, m_found); });
}

void StoreDiscovery::LineChanged(std::string_view line, std::uint64_t editAt) {
    m_recorder.LineChanged(line, editAt);
}

void StoreDiscovery::ShortcutRewritten(const std::string& path,
                                       const vostrane::RewriteResult& result) {
    m_recorder.ShortcutRewritten(path, result);
}

void StoreDiscovery::ShortcutProbed(const std::string& path, const vostrane::ProbeResult& result) {
    m_recorder.ShortcutProbed(path, result);
}

void StoreDiscovery::FolderRefused(const std::string& folder, vostrane::Reason failure) {
    m_recorder.FolderRefused(folder, failure);
    m_refused.insert(folder);
}

browsers::Stores StoreDiscovery::AllStores(browsers::Stores given) {
    browsers::Stores stores;
    // A given store whose path the walk has refused is dropped, as the recorder has already told
    // of that place.
    for (auto& store : given)
        if (m_refused.count(store->Path()) == 0) stores.push_back(std::move(store));
    for (auto& found : m_found) {
        // Compared with the growing list, so two finds of the same store are also reduced to one.
        const bool known = std::any_of(stores.begin(), stores.end(), [&](const auto& other) {
            return SameStore(*other, *found);
        });
        if (!known) stores.push_back(std::move(found));
    }
    // The stores moved out above have left null pointers behind, which must not be met again.
    m_found.clear();
    return stores;
}

}  // namespace vostrane::cli
