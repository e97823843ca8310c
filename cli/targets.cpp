#include "targets.h"

#include "browser_targets.h"

#include "folder.h"
#include "shell_folders.h"
#include "line_rules.h"
#include "messages.h"
#include "platform.h"

namespace fs = vostrane::fs;

std::vector<Target> ResolveTargets(const std::vector<std::string>& paths, bool browsers,
                                   bool followLinks) {
    std::vector<Target> targets;
    if (paths.empty()) {
        std::string favorites;
        if (fs::FindFavoritesFolder(favorites))
            targets.push_back({favorites, true, false, {}, true});
        else if (!browsers)
            throw UsageError(messages::NoFavoritesFolder());
    }

    for (const std::string& path : paths) {
        Target browserData;
        if (ResolveBrowserTarget(path, followLinks, browserData)) {
            targets.push_back(std::move(browserData));
            continue;
        }
        // A folder that cannot be opened is walked all the same: the walk names it, with its
        // reason, as it names one it meets.
        fs::Folder folder;
        const fs::OpenStatus opened = folder.Open(path);
        if (opened == fs::OpenStatus::Opened || opened == fs::OpenStatus::Unreadable) {
            targets.push_back({path, true});
            continue;
        }
        // A link, FIFO or unreadable file is there, and fails later with its reason in the
        // summary, not as a usage error.
        if (!fs::EntryExists(path))
            throw UsageError(messages::NoSuchPath(platform::FromNative(path)));
        if (!vostrane::IsShortcutFileName(path))
            throw UsageError(messages::NotAShortcutFile(platform::FromNative(path)));
        targets.push_back({path, false});
    }
    if (browsers) AddBrowserTargets(targets);
    return targets;
}
