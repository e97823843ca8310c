#pragma once
// The stores and their small companion files (preferences, a browser's list of profiles) are
// read whole, through the core's file-system seam.
#include <string>

#include "folder.h"
#include "input_file.h"

namespace vostrane::browsers {

// The rest of `file`, open for reading, into `bytes`. False on a read error.
bool ReadToEnd(fs::InputFile& file, std::string& bytes);

// The whole file at `path` in `folder`; what opening it answered otherwise (Unreadable also for
// a read that failed on the way).
fs::OpenStatus ReadWholeFile(const fs::Folder& folder, const std::string& path, std::string& bytes);

}  // namespace vostrane::browsers
