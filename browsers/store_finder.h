#pragma once
// Which stores a command line names, of whichever kind: told by the content of the folders and
// files given, or found where the current user's browsers keep their data.
#include <string>
#include <vector>

#include "bookmark_store.h"
#include "vostrane/os/folder.h"

namespace vostrane::browsers {

// Appends the stores that `path` names: every profile's of a browser's data folder, a profile
// folder's, or a bookmarks file. False, appending nothing, when it names none. A link at the end
// of `path`, and a profile folder that a data folder lists and that is a link, are followed only
// when `followLinks`: otherwise the path names no store, and such a profile is a RefusedStore.
bool FindStores(const std::string& path, bool followLinks, Stores& stores);

// Appends the stores of a folder that a walk over shortcut files has entered and holds open: the
// browser profiles a profile share holds among them. False, appending nothing, when it holds none.
bool FindWalkedStores(const fs::Folder& folder, Stores& stores);

// The folders where the current user's browsers of each kind keep their data, whether or not
// they exist: FindStores tells which do.
std::vector<std::string> BrowserDataFolders();

}  // namespace vostrane::browsers
