#pragma once
// The files of a Chromium-family profile folder that the program reads: its bookmarks files, the
// encrypted copy the browser keeps of each, and its Preferences. The finder (profiles.h) and the
// store (chromium_store.h) both go by them.
#include <optional>
#include <string>

#include "vostrane/os/folder.h"

namespace vostrane::browsers::chromium {

// A profile's bookmarks files by name, in the order its stores are listed: its own bookmarks,
// then those kept in a signed-in account.
inline constexpr const char* kBookmarksFileNames[] = {"Bookmarks", "AccountBookmarks"};

// Where the browser keeps its encrypted copy of the bookmarks file `file` of the profile folder
// `profile`: "…/Bookmarks" as "…/EncryptedBookmarks2".
std::string EncryptedCopyOf(const std::string& profile, const std::string& file);

// The profile's Preferences.
std::string PreferencesOf(const std::string& profile);

// Whether the profile's preferences name an account it is signed in to: such a profile may
// sync its bookmarks. No answer when its Preferences is there but no JSON object within the
// bounds of whole_file.h.
std::optional<bool> IsSignedIn(const fs::Folder& profile, const std::string& profilePath);

}  // namespace vostrane::browsers::chromium
