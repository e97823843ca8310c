#pragma once
// Listing a folder's entries.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "byte_stream.h"
#include "file_facts.h"
#include "folder.h"

namespace vostrane::fs {

// Appended to a folder path to list all of its entries: "\*.*" on Windows, "/*.*" on POSIX.
extern const char kAllEntriesPattern[];

// Patterns of this many bytes or more are refused by CFileFind::FindFile. The narrow Windows
// calls take no longer paths; POSIX lists a held folder through its descriptor and opens its
// entries relative to it, so no path is too long there.
#ifdef _WIN32
constexpr std::size_t kMaxPatternLength = 260;
#else
constexpr std::size_t kMaxPatternLength = SIZE_MAX;
#endif

// What a listing already knows of an entry, so that opening it need not ask again.
struct ListedEntry {
    bool isDirectory = false;
    bool isLink = false;       // a symbolic link, junction or other reparse point
    bool isOtherType = false;  // a FIFO, socket or device: never opened
    bool nameSpelled = true;   // the name has an exact narrow spelling that opens the entry
    std::string realPath;      // UTF-8, only where the name has no such spelling
    std::uint64_t size = kUnknownSize;
    FileFacts facts;  // where the listing tells them (Windows)
};

// A folder listing with the contract the tree walk relies on:
// - FindFile(pattern): a last component "*.*" lists every entry of that folder, "." and ".."
//   and hidden entries included; a path without a wildcard yields that one entry. False when
//   nothing matches, the folder cannot be read, or the pattern is kMaxPatternLength or longer.
// - FindNextEntry(): makes the next entry current; returns whether a further one follows.
// - Failed(): whether the listing ended on an error rather than after its last entry.
// - GetFilePath(): the pattern made absolute and cut before its last separator, a separator
//   unless that folder part already ends in one, then the entry's name.
class CFileFind {
public:
    CFileFind();
    ~CFileFind();
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    // `folder`, when given, is the folder that an all-entries pattern names, already open: it
    // is listed through its descriptor or handle rather than by its path.
    bool FindFile(const std::string& pattern, const Folder* folder = nullptr);
    bool FindNextEntry();
    bool Failed() const { return m_failed; }
    bool IsDots() const;
    bool IsDirectory() const;
    // The current entry as the listing saw it.
    const ListedEntry& Entry() const { return m_current; }
    std::string GetFilePath() const;
    void Close();

private:
    // What the platform's listing keeps between entries.
    struct Listing;
    std::unique_ptr<Listing> m_listing;
    std::string m_folder;  // the pattern's absolute folder part, ending in a separator
    std::string m_currentName;
    ListedEntry m_current;
    bool m_failed = false;
};

}  // namespace vostrane::fs
