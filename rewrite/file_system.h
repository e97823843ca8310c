#pragma once
// The one seam between the rewriting core and the operating system: reading a file whole,
// replacing a file with new contents in one step, and listing folders. One implementation for
// Win32 (narrow "A" calls, paths in the ANSI code page) and one for POSIX.
#include <memory>
#include <string>
#include <string_view>

namespace vostrane::fs {

// Appended to a folder path to list all of its entries: "\*.*" on Windows, "/*.*" on POSIX.
extern const char kAllEntriesPattern[];

// Patterns of this many bytes or more are refused by CFileFind::FindFile.
constexpr std::size_t kMaxPatternLength = 260;

// Reads the whole file at `path` into `bytes`. False when it is missing, a folder or unreadable.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Puts `bytes` in place of the file at `path` through a temporary copy at `temporaryPath`:
// a leftover at that name is removed first and the copy is created exclusively, written in one
// go and then moved over `path` in one step, keeping the original's permission bits or file
// attributes. On any failure the file at `path` is left exactly as it was, the copy is removed,
// and the result is false.
bool ReplaceFileContents(const std::string& path, const std::string& temporaryPath,
                         std::string_view bytes);

// A folder listing with the contract the tree walk relies on:
// - FindFile(pattern): a last component "*.*" lists every entry of that folder, "." and ".."
//   and hidden entries included; a path without a wildcard yields that one entry. False when
//   nothing matches, the folder cannot be read, or the pattern is kMaxPatternLength or longer.
// - FindNextEntry(): makes the next entry current; returns whether a further one follows.
// - GetFilePath(): the pattern made absolute and cut before its last separator, a separator
//   unless that folder part already ends in one, then the entry's name.
class CFileFind {
public:
    CFileFind();
    ~CFileFind();
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    bool FindFile(const std::string& pattern);
    bool FindNextEntry();
    bool IsDots() const;
    bool IsDirectory() const;
    std::string GetFilePath() const;
    void Close();

private:
    struct Listing;
    std::unique_ptr<Listing> m_listing;
};

}  // namespace vostrane::fs
