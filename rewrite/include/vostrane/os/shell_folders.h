#pragma once
// Where the shell keeps the current user's folders.
#include <string>

namespace vostrane::fs {

// The current user's Favorites folder, as the shell knows it; false where there is none.
bool FindFavoritesFolder(std::string& folder);

}  // namespace vostrane::fs
