#pragma once
// Which stores a command line names, of whichever kind: told by the content of the folders and
// files given, or found where the current user's browsers keep their data.
#include <string>
#include <vector>

#include "bookmark_store.h"

namespace vostrane::browsers {

// Appends the stores that `path` names: every profile's of a browser's data folder, a profile
// folder's, or a bookmarks file. False, appending nothing, when it names none.
bool FindStores(const std::string& path, Stores& stores);

// The folders where the current user's browsers of each kind keep their data, whether or not
// they exist: FindStores tells which do.
std::vector<std::string> BrowserDataFolders();

}  // namespace vostrane::browsers
