#pragma once
// Where Firefox keeps its bookmarks, told by the files' content: the folder of `profiles.ini`
// lists the profiles, and each profile folder holds its bookmarks in `places.sqlite`.
#include <string>

#include "bookmark_store.h"
#include "vostrane/os/folder.h"

namespace vostrane::browsers::firefox {

// Each appends its stores to `stores` and answers false (appending nothing) when `path` is not
// what it looks for.

// The folder of `profiles.ini`: every profile it lists that lies in a folder of its own below it
// (never a path that leads elsewhere) and holds a `places.sqlite`, in the order listed.
bool FindDataFolderStores(const std::string& path, bool followLinks, Stores& stores);
// A profile folder: its `places.sqlite` holds Firefox's bookmarks.
bool FindProfileStores(const std::string& path, bool followLinks, Stores& stores);
// A file whose content is Firefox's bookmarks database, whatever its name.
bool FindFileStore(const std::string& path, Stores& stores);
// A folder that a walk has entered and holds open: a profile folder where Firefox keeps them,
// in `Firefox/Profiles` as on Windows or in `firefox` as on Linux (not another program's of the
// same make, such as Thunderbird's), whose `places.sqlite` holds Firefox's bookmarks.
bool FindWalkedProfileStores(const fs::Folder& folder, Stores& stores);

}  // namespace vostrane::browsers::firefox
