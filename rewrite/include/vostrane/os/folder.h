#pragma once
// A folder held open while its entries are listed, read and replaced, and how folders are told
// apart however they are reached.
#include <cstdint>
#include <string>

namespace vostrane::fs {

enum class OpenStatus {
    Opened,
    Gone,        // nothing stands at the path (any more)
    NotAFile,    // not what was asked for: a folder, FIFO, socket or device, or a file for a folder
    Link,        // a link or reparse point: left as it is
    Unreadable,  // there, but it cannot be opened
};

// Identifies a folder, or a file, however it is reached: device and inode, or volume serial
// number and file index.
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
using FileId = FolderId;

// Held open, a folder's path cannot come to name something else underneath: on POSIX its
// entries are reached through its descriptor, on Windows the handle keeps the folder from being
// renamed, removed or swapped for a link.
class Folder {
public:
    Folder() = default;
    ~Folder() { Close(); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The folder at `path`, reached through any links on the way: one its caller names.
    OpenStatus Open(const std::string& path);
    // The folder at `path` as a caller names it, reached through any links on the way; a link,
    // junction or mount point at its end is followed only when `followLink`, and otherwise
    // answers Link with nothing opened. Separators at its end change nothing.
    OpenStatus OpenNamed(const std::string& path, bool followLink);
    // The folder that holds the file at `filePath`, as Open reaches it.
    OpenStatus OpenParentOf(const std::string& filePath);
    // The entry at `path` listed in `parent`. A link, junction or mount point is reached only
    // when `followLink`; otherwise it answers Link and nothing is opened.
    OpenStatus OpenEntry(const Folder& parent, const std::string& path, bool followLink);
    void Close();

    const std::string& Path() const { return m_path; }
    // A path by which a library that opens files by name (SQLite) reaches this folder's files:
    // on POSIX where the folder really is, with no link on the way, so that a library told to
    // follow no link still opens it; on Windows the path it was opened by, which the held handle
    // keeps from being swapped. Empty when the system cannot tell.
    std::string PathForLibraries() const;
    const FolderId& Id() const { return m_id; }
    // A descriptor or a HANDLE, for the seam's other parts.
    std::intptr_t Handle() const { return m_handle; }
    // Whether this folder is `root` or lies anywhere below it, by where it really is rather
    // than by the path it was reached through.
    bool LiesWithin(const Folder& root) const;

private:
    std::intptr_t m_handle = -1;
    std::string m_path;
    FolderId m_id;
};

// Whether anything stands at `path` (a file, folder, link or other entry), links not followed.
bool EntryExists(const std::string& path);

}  // namespace vostrane::fs
