#include "targets.h"

#include "file_system.h"
#include "line_rules.h"
#include "messages.h"
#include "platform.h"

namespace fs = vostrane::fs;

std::vector<Target> ResolveTargets(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        std::string favorites;
        if (!fs::FindFavoritesFolder(favorites)) throw UsageError(messages::NoFavoritesFolder());
        return {Target{favorites, true}};
    }

    std::vector<Target> targets;
    for (const std::string& path : paths) {
        fs::Folder folder;
        if (folder.Open(path) == fs::OpenStatus::Opened) {
            targets.push_back({path, true});
            continue;
        }
        // A link, FIFO or unreadable file is there, and fails later with its reason in the
        // summary, not as a usage error.
        if (!fs::EntryExists(path))
            throw UsageError(messages::NoSuchPath(platform::FromNative(path)));
        if (!vostrane::IsShortcutFilePath(path))
            throw UsageError(messages::NotAShortcutFile(platform::FromNative(path)));
        targets.push_back({path, false});
    }
    return targets;
}
