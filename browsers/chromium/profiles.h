#pragma once
// Where a Chromium-family browser keeps its bookmarks, told by the files' content: a User Data
// folder (its `Local State`) holds profiles, each profile folder (its `Preferences`) holds up to
// two bookmarks files, `Bookmarks` and `AccountBookmarks`.
#include <string>

#include "bookmark_store.h"

namespace vostrane::browsers::chromium {

// Each store appends its profile's stores to `stores`, in the order below, and answers false
// (appending nothing) when `path` is not what it looks for.

// A User Data folder: it holds a `Local State`. Its profiles are `Default`, then `Profile 1`,
// `Profile 2` and so on, then any other the browser lists under `profile.info_cache`, without
// the Guest and System profiles. A Local State that is no JSON object, or one past the bounds
// of whole_file.h, comes first as a RefusedStore with its reason, and only the profiles that
// their folders' names reveal follow.
bool FindUserDataStores(const std::string& path, bool followLinks, Stores& stores);
// A profile folder: its `Preferences` is a JSON object with a `profile` member, or it holds a
// bookmarks file. The browser that holds it holds the folder above.
bool FindProfileStores(const std::string& path, bool followLinks, Stores& stores);
// A file whose content is a bookmarks file, whatever its name.
bool FindFileStore(const std::string& path, Stores& stores);

}  // namespace vostrane::browsers::chromium
