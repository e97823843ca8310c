#include "targets.h"

#include "file_system.h"
#include "line_rules.h"
#include "messages.h"
#include "platform.h"

namespace fs = vostrane::fs;

namespace {

// Asked as the core will ask: a link, FIFO or unreadable file is there, and fails later with
// its reason in the summary, not as a usage error.
bool Exists(const std::string& path) {
    fs::InputFile file;
    return file.Open(path) != fs::OpenStatus::Gone;
}

}  // namespace

std::vector<Target> ResolveTargets(const std::vector<std::string>& paths) {
    std::string favorites;
    const bool haveFavorites = fs::FindFavoritesFolder(favorites);
    if (paths.empty()) {
        if (!haveFavorites) throw UsageError(messages::NoFavoritesFolder());
        return {Target{favorites, true, favorites}};
    }

    std::vector<Target> targets;
    for (const std::string& path : paths) {
        fs::FolderId folder;
        if (fs::IdentifyFolder(path, folder)) {
            targets.push_back({path, true, path});
            continue;
        }
        if (!Exists(path)) throw UsageError(messages::NoSuchPath(platform::FromNative(path)));
        if (!vostrane::IsShortcutFilePath(path))
            throw UsageError(messages::NotAShortcutFile(platform::FromNative(path)));
        // The window program holds the Favorites folder's lock while it rewrites a dropped
        // file, wherever the file lies: so does this one, to keep clear of its batches.
        targets.push_back({path, false, haveFavorites ? favorites : platform::FolderOfFile(path)});
    }
    return targets;
}
