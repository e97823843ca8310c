#pragma once
// The stores and their small companion files (preferences, a browser's list of profiles) are
// read whole, through the core's file-system seam. Users make these files as they please, on a
// share an administrator's run reads: every one is read within bounds of size and nesting, and
// one past them is told apart, never followed.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bookmark_store.h"
#include "vostrane/os/folder.h"
#include "vostrane/os/input_file.h"

namespace vostrane::browsers {

// The most read of a browser's small files (its Local State, a profile's Preferences, Firefox's
// profiles.ini): far beyond what a browser writes there, and little enough to parse whole.
constexpr std::uint64_t kSmallFileLimit = std::uint64_t{32} << 20;
// How deep JSON may nest: as deep as the browsers' own JSON reader goes.
constexpr std::size_t kJsonDepthLimit = 200;

// What reading a file whole came to.
enum class FileRead {
    Read,
    Gone,         // nothing stands at the path
    Unreadable,   // something does, but it could not be opened (not a file, a link) or read
    TooLarge,     // it holds more than the limit
    TooDeep,      // JSON nested deeper than kJsonDepthLimit
    NotAnObject,  // not JSON, or JSON of another kind than an object
};

// The store's refusal for a file it needs that did not read.
Reason RefusalFor(FileRead read);

// The rest of `file`, open for reading, into `bytes`: Read, Unreadable on a read error, or
// TooLarge past `limit` bytes. `bytes` keeps room for `padding` more behind what it holds, for a
// parser that reads past the end.
FileRead ReadToEnd(fs::InputFile& file, std::uint64_t limit, std::string& bytes,
                   std::size_t padding = 0);

// The whole file at `path` in `folder`, of at most `limit` bytes.
FileRead ReadWholeFile(const fs::Folder& folder, const std::string& path, std::uint64_t limit,
                       std::string& bytes);

// The JSON object the small file at `path` in `folder` holds, nested no deeper than
// kJsonDepthLimit. `object` is left as it was unless it is Read.
FileRead ReadJsonObject(const fs::Folder& folder, const std::string& path, nlohmann::json& object);

// `bytes` as a JSON object, nested no deeper than kJsonDepthLimit: Read, TooDeep or NotAnObject.
// `object` is left as it was unless it is Read.
FileRead ParseJsonObject(std::string_view bytes, nlohmann::json& object);

// The member `key` of `value` when `value` is an object that has one; null otherwise. Lookups
// through a user's file go member by member, each checked for its type before use.
const nlohmann::json* Member(const nlohmann::json* value, const char* key);

}  // namespace vostrane::browsers
