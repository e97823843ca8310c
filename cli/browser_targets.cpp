#include "browser_targets.h"

#include <algorithm>

#include "bookmark_recorder.h"
#include "line_rules.h"
#include "store_finder.h"

namespace browsers = vostrane::browsers;

bool ResolveBrowserTarget(const std::string& path, bool followLinks, Target& target) {
    if (vostrane::IsShortcutFileName(path)) return false;
    target.path = path;
    target.isBrowserData = browsers::FindStores(path, followLinks, target.stores);
    return target.isBrowserData;
}

void AddBrowserTargets(std::vector<Target>& targets) {
    for (const std::string& folder : browsers::BrowserDataFolders()) {
        Target target;
        // The current user's own folders, which only that user could have linked elsewhere.
        if (browsers::FindStores(folder, true, target.stores)) {
            target.path = folder;
            target.isBrowserData = true;
            targets.push_back(std::move(target));
        }
    }
}

void ProcessStores(const Options& options, const std::string& target,
                   const browsers::Stores& stores, TargetOutput& output, Progress& progress) {
    BookmarkRecorder recorder(options, target, output, progress);
    const browsers::RewriteOptions rewrite{options.dryRun, options.skipSynced};
    for (const auto& store : stores) {
        recorder.StoreEntered(*store);
        switch (options.command) {
        case Command::Status: recorder.StoreDone(store->Probe(recorder)); break;
        case Command::Convert:
            recorder.StoreDone(store->Rewrite(vostrane::Direction::Convert, rewrite, recorder));
            break;
        case Command::Revert:
            recorder.StoreDone(store->Rewrite(vostrane::Direction::Revert, rewrite, recorder));
            break;
        }
    }
}

void WalkRecorder::FolderEntered(const vostrane::fs::Folder& folder) {
    Recorder::FolderEntered(folder);
    browsers::FindWalkedStores(folder, m_stores);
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
