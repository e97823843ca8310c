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
    std::string realPath;      // UTF-8, only where the name has no such spelling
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

// Identifies a folder however it is reached: device and inode, or volume serial number and
// file index.
struct FolderId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FolderId& other) const {
        return volume == other.volume && index == other.index;
    }
    bool operator<(const FolderId& other) const {
        return volume != other.volume ? volume < other.volume : index < other.index;
    }
};

// A folder held open while its entries are listed, read and replaced, so that what its path
// names cannot change underneath: on POSIX its entries are reached through its descriptor, on
// Windows the handle keeps the folder from being renamed, removed or swapped for a link.
class Folder {
public:
    Folder() = default;
    ~Folder() { Close(); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The folder at `path`, reached through any links on the way: one its caller names.
    OpenStatus Open(const std::string& path);
    // The folder that holds the file at `filePath`, as Open reaches it.
    OpenStatus OpenParentOf(const std::string& filePath);
    // The entry at `path` listed in `parent`. A link, junction or mount point is reached only
    // when `followLink`; otherwise it answers Link and nothing is opened.
    OpenStatus OpenEntry(const Folder& parent, const std::string& path, bool followLink);
    void Close();

    const std::string& Path() const { return m_path; }
    const FolderId& Id() const { return m_id; }
    // Whether this folder is `root` or lies anywhere below it, by where it really is rather
    // than by the path it was reached through.
    bool LiesWithin(const Folder& root) const;

private:
    friend class InputFile;
    friend class FileReplacement;
    friend class FolderLock;
    friend class CFileFind;

    std::intptr_t m_handle = -1;  // a descriptor or a HANDLE
    std::string m_path;
    FolderId m_id;
};

// A regular file open for reading, shared with other readers and writers.
class InputFile : public ByteSource {
public:
    InputFile() = default;
    ~InputFile() override { Close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The file at `path` in `folder`. `listed`: what the listing said of the entry, or null for
    // a path from elsewhere. Opens nothing that is not a regular file, and never blocks on one.
    OpenStatus Open(const Folder& folder, const std::string& path,
                    const ListedEntry* listed = nullptr);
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
// systems without /proc, get a plain named copy. The copy ends with exactly the original's
// owner, group, permission bits, ACL and extended attributes (POSIX), whatever the folder would
// have given a new file, or with its access list, hidden, system and archive attributes and
// creation time (Windows); a read-only file is refused on Windows. Commit moves the copy over the file in one step. On any failure, and when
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
    // `original` is the file at `path` in `folder`, still open; the copy is made beside it.
    Refusal Begin(const InputFile& original, const Folder& folder, const std::string& path,
                  const std::string& temporaryPath);
    bool Write(std::string_view bytes) override;
    bool Commit();

private:
    void Abandon();

    std::intptr_t m_handle = -1;
    std::intptr_t m_folder = -1;  // the folder's descriptor or handle, borrowed from its Folder
    std::string m_path;
    std::string m_temporaryPath;
    bool m_vanishesOnClose = false;  // the copy is not yet there for good
    bool m_copyNamed = false;        // the copy stands at the temporary name
    // What the copy must take over from the original before it replaces it.
    unsigned long m_mode = 0;
    std::uint64_t m_creationTime = 0;
};

// Whether anything stands at `path` (a file, folder, link or other entry), links not followed.
bool EntryExists(const std::string& path);

// Holds off every other holder of the lock on the same folder, in this process or another,
// however each reached it, until it is released; waits for the current holder first. On POSIX
// an advisory lock on the open folder itself, on Windows a named mutex in the session named
// after the folder's identity (nothing is written to disk).
class FolderLock {
public:
    explicit FolderLock(const Folder& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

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

    // `folder`, when given, is the folder that an all-entries pattern names, already open: it
    // is listed through its descriptor or handle rather than by its path.
    bool FindFile(const std::string& pattern, const Folder* folder = nullptr);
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
