#include "browser_targets.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "bookmark_recorder.h"
#include "vostrane/line_rules.h"
#include "store_finder.h"

namespace vostrane::cli {

namespace {

// The stores read users' files within bounds, and name each one they cannot understand. Should
// one throw all the same, only its own place fails, with that reason: every other store, and the
// report of all, still comes.
template <typename Find>
bool FindOrRefuse(const std::string& place, browsers::Stores& stores, Find find) {
    try {
        return find();
    } catch (const std::exception&) {
        stores.push_back(std::make_unique<browsers::RefusedStore>(place, place,
                                                                  vostrane::Reason::NotUnderstood));
        return true;
    }
}

browsers::StoreSummary Work(const Options& options, browsers::BookmarkStore& store,
                            BookmarkRecorder& recorder) {
    const browsers::RewriteOptions rewrite{options.dryRun, options.skipSynced};
    switch (options.command) {
    case Command::Status: return store.Probe(recorder);
    case Command::Convert: return store.Rewrite(vostrane::Direction::Convert, rewrite, recorder);
    case Command::Revert: return store.Rewrite(vostrane::Direction::Revert, rewrite, recorder);
    }
    return {};
}

}  // namespace

bool ResolveBrowserTarget(const std::string& path, bool followLinks, Target& target) {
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
                   const browsers::Stores& stores, TargetOutput& output, Progress& progress,
                   const std::set<std::string>& named) {
    BookmarkRecorder recorder(options, target, output, progress);
    for (const auto& store : stores) {
        if (named.count(store->Path()) > 0) continue;
        recorder.StoreEntered(*store);
        browsers::StoreSummary summary;
        try {
            summary = Work(options, *store, recorder);
        } catch (const std::exception&) {
            summary.refusal = vostrane::Reason::NotUnderstood;
        }
        recorder.StoreDone(summary);
    }
}

void WalkRecorder::FolderEntered(const vostrane::fs::Folder& folder) {
    Recorder::FolderEntered(folder);
    FindOrRefuse(folder.Path(), m_stores,
                 [&] { return browsers::FindWalkedStores(folder, m_stores); });
}

void WalkRecorder::FolderRefused(const std::string& folder, vostrane::Reason failure) {
    Recorder::FolderRefused(folder, failure);
    m_refused.insert(folder);
}

vostrane::browsers::Stores WalkRecorder::StoresFound(const vostrane::browsers::Stores& given) {
    vostrane::browsers::Stores found;
    for (auto& store : m_stores) {
        const bool known = std::any_of(given.begin(), given.end(), [&](const auto& other) {
            return other->Path() == store->Path();
        });
        if (!known) found.push_back(std::move(store));
    }
    m_stores.clear();
    return found;
}

}  // namespace vostrane::cli
