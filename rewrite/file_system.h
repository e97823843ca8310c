#pragma once
// The one seam between the rewriting core and the operating system: reading a file, replacing a
// file with new contents in one step, and listing folders. One implementation for Win32 (narrow
// "A" calls, paths in the ANSI code page) and one for POSIX.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "byte_stream.h"

namespace vostrane::fs {

// Appended to a folder path to list all of its entries: "\*.*" on Windows, "/*.*" on POSIX.
extern const char kAllEntriesPattern[];

// Patterns of this many bytes or more are refused by CFileFind::FindFile.
constexpr std::size_t kMaxPatternLength = 260;

// A regular file open for reading, shared with other readers and writers.
class InputFile : public ByteSource {
public:
    InputFile() = default;
    ~InputFile() override { Close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False when the file is missing, a folder or cannot be opened.
    bool Open(const std::string& path);
    // The size when it was opened.
    std::uint64_t Size() const { return m_size; }
    // Its permission bits (POSIX) or file attributes (Windows) when it was opened.
    unsigned long Attributes() const { return m_attributes; }
    bool Read(char* buffer, std::size_t capacity, std::size_t& got) override;
    bool Rewind() override;
    void Close();

private:
    std::intptr_t m_handle = -1;  // a descriptor or a HANDLE; -1 is INVALID_HANDLE_VALUE too
    std::uint64_t m_size = 0;
    unsigned long m_attributes = 0;
};

// Puts new contents in place of a file through a temporary copy: Begin, Write as often as
// needed, Commit. A leftover at the temporary name is removed first, and the copy is created
// exclusively, so nothing planted there is written through. Until Commit the copy is unnamed
// (Linux) or marked to vanish when its handle closes (Windows), so a process killed at any
// moment leaves no half-written copy: at most a complete one, or on Windows an empty one when
// it dies between creating the copy and marking it. File systems that can do neither get a
// plain named copy. Commit moves the copy over the file in one step, keeping the original's
// permission bits or hidden, system and archive attributes; a read-only file is refused on
// Windows. On any failure, and when the replacement ends without Commit, the file stays exactly
// as it was and the copy is removed.
class FileReplacement : public ByteSink {
public:
    FileReplacement() = default;
    ~FileReplacement() override { Abandon(); }
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // `original` is the file at `path` as it was opened for reading (it may be closed since).
    bool Begin(const InputFile& original, const std::string& path, const std::string& temporaryPath);
    bool Write(std::string_view bytes) override;
    bool Commit();

private:
    void Abandon();

    std::intptr_t m_handle = -1;
    std::string m_path;
    std::string m_temporaryPath;
    unsigned long m_keptAttributes = 0;  // permission bits, or file attributes
    bool m_vanishesOnClose = false;      // the copy is not yet there for good
    bool m_copyNamed = false;            // the copy stands at the temporary name
};

// True when something (a file, a folder, a link) stands at `path`.
bool EntryExists(const std::string& path);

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
