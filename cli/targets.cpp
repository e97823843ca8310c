#include "targets.h"

#include "browser_targets.h"

#include "vostrane/os/folder.h"
#include "vostrane/os/folder_listing.h"
#include "vostrane/os/shell_folders.h"
#include "vostrane/line_rules.h"
#include "messages.h"

namespace vostrane::cli {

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

    for (const std::string& given : paths) {
        // Absolute from here on: the walk, the stores and the report all name it, and each
        // thing below it, by one path.
        const std::string absolute = fs::AbsolutePath(given);
        const std::string& path = absolute.empty() ? given : absolute;
        Target target;
        // A folder that cannot be opened is walked all the same: the walk names it, with its
        // reason, as it names one it meets. A browser's folder is walked too, for what else it
        // holds.
        fs::Folder folder;
        const fs::OpenStatus opened = folder.Open(path);
        target.isFolder = opened == fs::OpenStatus::Opened || opened == fs::OpenStatus::Unreadable;
        if (ResolveBrowserTarget(path, followLinks, target) || target.isFolder) {
            target.path = path;
            targets.push_back(std::move(target));
            continue;
        }
        // A link, FIFO or unreadable file is there, and fails later with its reason in the
        // summary, not as a usage error.
        if (!fs::EntryExists(path)) throw UsageError(messages::NoSuchPath(given));
        if (!vostrane::IsShortcutFileName(path))
            throw UsageError(messages::NotAShortcutFile(given));
        targets.push_back({path, false});
    }
    if (browsers) AddBrowserTargets(targets);
    return targets;
}

}  // namespace vostrane::cli
