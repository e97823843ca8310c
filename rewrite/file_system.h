#pragma once
// The one seam between the rewriting core and the operating system: reading a file, replacing a
// file with new contents in one step, listing folders, telling folders apart, and keeping two
// batches off one tree. One implementation for Win32 (narrow "A" paths in the ANSI code page)
// and one for POSIX (paths as bytes).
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

// What a listing already knows of an entry, so that opening it need not ask again.
struct ListedEntry {
    bool isDirectory = false;
    bool isLink = false;       // a symbolic link, junction or other reparse point
    bool isOtherType = false;  // a FIFO, socket or device: never opened
    bool nameSpelled = true;   // the name has an exact narrow spelling that opens the entry
    std::uint64_t size = kUnknownSize;
    unsigned long attributes = 0;    // Windows file attributes
    std::uint64_t creationTime = 0;  // Windows FILETIME
};

enum class OpenStatus {
    Opened,
    Gone,        // nothing stands at the path (any more)
    NotAFile,    // a folder, FIFO, socket or device
    Link,        // a link or reparse point: left as it is
    Unreadable,  // there, but it cannot be opened
};

// A regular file open for reading, shared with other readers and writers.
class InputFile : public ByteSource {
public:
    InputFile() = default;
    ~InputFile() override { Close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // `listed`: what the listing said of the entry, or null for a path from elsewhere. Opens
    // nothing that is not a regular file, and never blocks on one.
    OpenStatus Open(const std::string& path, const ListedEntry* listed = nullptr);
    bool Read(char* buffer, std::size_t capacity, std::size_t& got) override;
    bool Rewind() override;
    std::uint64_t KnownSize() const override { return m_size; }
    void Close();

private:
    friend class FileReplacement;

    std::intptr_t m_handle = -1;  // a descriptor or a HANDLE; -1 is INVALID_HANDLE_VALUE too
    std::uint64_t m_size = 0;
    // POSIX: mode, owner and group; Windows: attributes and creation time.
    unsigned long m_mode = 0;
    unsigned long m_owner = 0;
    unsigned long m_group = 0;
    std::uint64_t m_creationTime = 0;
};

// Puts new contents in place of a file through a temporary copy: Begin, Write as often as
// needed, Commit. The copy is created exclusively, so nothing planted at the temporary name is
// written through, and a leftover found there is removed. Until Commit the copy is unnamed
// (Linux) or marked to vanish when its handle closes (Windows), so a process killed at any
// moment leaves no half-written copy: at most a complete one, or on Windows an empty one when
// it dies between creating the copy and marking it. File systems that can do neither, and
// systems without /proc, get a plain named copy. The copy takes over the original's owner,
// group, permission bits, ACL and extended attributes (POSIX) or its security descriptor,
// hidden, system and archive attributes and creation time (Windows); a read-only file is
// refused on Windows. Commit moves the copy over the file in one step. On any failure, and when
// the replacement ends without Commit, the file stays exactly as it was and the copy is removed.
class FileReplacement : public ByteSink {
public:
    FileReplacement() = default;
    ~FileReplacement() override { Abandon(); }
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    enum class Refusal { None, ReadOnly, CannotCreate };
    // What Begin would refuse before it makes anything, so that a dry run can say so too.
    static Refusal RefusalFor(const InputFile& original);
    // `original` is the file at `path`, still open.
    Refusal Begin(const InputFile& original, const std::string& path,
                  const std::string& temporaryPath);
    bool Write(std::string_view bytes) override;
    bool Commit();

private:
    void Abandon();

    std::intptr_t m_handle = -1;
    std::string m_path;
    std::string m_temporaryPath;
    bool m_vanishesOnClose = false;  // the copy is not yet there for good
    bool m_copyNamed = false;        // the copy stands at the temporary name
    // What the copy must take over from the original before it replaces it.
    unsigned long m_mode = 0;
    std::uint64_t m_creationTime = 0;
};

// Identifies a folder however it is reached: device and inode, or volume serial number and
// file index.
struct FolderId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FolderId& other) const {
        return volume == other.volume && index == other.index;
    }
};
// Follows links. False when the folder cannot be reached.
bool IdentifyFolder(const std::string& folder, FolderId& id);

// Holds off every other holder of the lock on the same folder, in this process or another,
// until it is released; waits for the current holder first. On Windows a named mutex derived
// from the folder's full path (nothing is written to disk), on POSIX an advisory lock on the
// folder itself. A folder that cannot be locked (missing, say) is not waited for.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return m_handle != -1; }

private:
    std::intptr_t m_handle = -1;
};

// The current user's Favorites folder, as the shell knows it; false where there is none.
bool FindFavoritesFolder(std::string& folder);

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
    // The current entry as the listing saw it.
    const ListedEntry& Entry() const;
    std::string GetFilePath() const;
    void Close();

private:
    struct Listing;
    std::unique_ptr<Listing> m_listing;
};

}  // namespace vostrane::fs
