#pragma once
// The FOLDER and FILE arguments, checked before any work starts.
#include <stdexcept>
#include <string>
#include <vector>

#include "bookmark_store.h"

namespace vostrane::cli {

struct Target {
    std::string path;  // as given, made absolute, or the Favorites folder
    bool isFolder = false;
    // A browser's data rather than shortcut files: its bookmark stores (possibly none).
    bool isBrowserData = false;
    // Each store the argument names, each once, by one absolute path; a folder's walk adds the
    // profiles it finds.
    vostrane::browsers::Stores stores{};
    // The current user's own Favorites folder as the system names it, rather than a path given:
    // followed wherever it leads, since only that user could have linked it.
    bool isOwnFavorites = false;
};

// A command line that cannot be carried out as given; its message is UTF-8.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// In the order given; no paths: the current user's Favorites folder. Throws UsageError for a
// path where nothing stands, a file that is neither named as a shortcut nor a bookmarks file,
// and when the Favorites folder is needed but cannot be found. `browsers`: then the current
// user's browsers follow, and without paths the Favorites folder is not needed. `followLinks`:
// a browser's folder given, or a profile folder it lists, that is a link is followed.
std::vector<Target> ResolveTargets(const std::vector<std::string>& paths, bool browsers,
                                   bool followLinks);

}  // namespace vostrane::cli
