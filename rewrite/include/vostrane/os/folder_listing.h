#pragma once
// Listing the entries of a folder held open, and telling what stands at one path, as the walk
// needs them.
#include <cstdint>
#include <memory>
#include <string>

#include "vostrane/byte_stream.h"
#include "vostrane/os/file_facts.h"
#include "vostrane/os/folder.h"

namespace vostrane::fs {

// What a listing already knows of an entry, so that opening it need not ask again.
struct ListedEntry {
    bool isDirectory = false;  // a linked folder counts as one
    bool isLink = false;       // a symbolic link, junction or other reparse point
    bool isOtherType = false;  // a FIFO, socket or device: never opened
    // The name has an exact UTF-8 spelling, which opens the entry: on Windows only a name that
    // holds half of a surrogate pair has none.
    bool nameSpelled = true;
    // The name has an exact spelling in the ANSI code page too (always so on POSIX), as the
    // window's paths need.
    bool inAnsiCodePage = true;
    std::uint64_t size = kUnknownSize;
    FileFacts facts;  // where the listing tells them (Windows)
};

// Every entry of a held folder but "." and "..", hidden and system entries included, in the
// order the file system gives them. POSIX reads the folder through its descriptor; Windows
// lists it by its path, which the held handle keeps from naming another folder meanwhile.
class FolderListing {
public:
    explicit FolderListing(const Folder& folder);
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // Makes the next entry current; false after the last one, or when the listing failed.
    bool Next();
    const std::string& Name() const { return m_name; }
    const ListedEntry& Entry() const { return m_entry; }
    // Whether the folder could not be listed, or its listing ended on an error rather than
    // after its last entry.
    bool Failed() const { return m_failed; }

private:
    // What the platform's listing keeps between entries.
    struct Listing;
    std::unique_ptr<Listing> m_listing;
    std::string m_name;
    ListedEntry m_entry;
    bool m_failed = false;
};

// What a listing of its folder tells of the entry at `path`, links not followed, and its name
// as the folder lists it. False when nothing stands there, or it cannot be asked.
bool DescribeEntry(const std::string& path, std::string& name, ListedEntry& entry);

// `path` made absolute, its "." and ".." segments resolved by their spelling rather than
// through links, as Windows makes paths absolute. Empty when it cannot be made.
std::string AbsolutePath(const std::string& path);

// Whether the system's calls cannot list the folder at `path`, or open the entry at `path`.
// Windows' wide calls take a path of up to 32767 characters in its long form, a folder's
// listing one more name; POSIX reaches every entry relative to a held folder, so there no path
// is too long.
bool TooLongToList(const std::string& path);
bool TooLongToOpen(const std::string& path);

}  // namespace vostrane::fs
