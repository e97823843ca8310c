/*
 * Walks the entries of an open folder with a POSIX directory stream and sorts them into links,
 * folders, regular files and other kinds. The constructor opens the stream, and each successful
 * Next leaves one entry in m_name and m_entry. When Next answers false, m_failed tells an error
 * from the plain end. DescribeEntry gives the same description for a single path, without a
 * stream.
 */
#include "vostrane/os/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "vostrane/os/path.h"

namespace vostrane::fs {

namespace {

// Linked folders count as folders, as they do for the Windows listing of junctions. `type` is
// what the listing said; DT_UNKNOWN asks the entry itself.
ListedEntry Describe(unsigned char type, int in, const char* name) {
    ListedEntry entry;
    if (type == DT_UNKNOWN) {
        struct stat status;
        if (::fstatat(in, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return entry;  // opening will tell
        // DT_FIFO stands in for sockets and devices too: below it only matters that the type is
        // none of the other three.
        type = S_ISLNK(status.st_mode)   ? DT_LNK
               : S_ISDIR(status.st_mode) ? DT_DIR
               : S_ISREG(status.st_mode) ? DT_REG
                                         : DT_FIFO;
    }
    entry.isLink = type == DT_LNK;
    entry.isOtherType = type != DT_REG && type != DT_DIR && type != DT_LNK;
    if (type == DT_DIR) {
        entry.isDirectory = true;
    } else if (type == DT_LNK) {
        struct stat status;
        // This time the link is followed. A link to a folder ends up with both flags set, while a
        // dangling link or one to a file is a link only.
        entry.isDirectory = ::fstatat(in, name, &status, 0) == 0 && S_ISDIR(status.st_mode);
    }
    return entry;
}

bool IsDots(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

struct FolderListing::Listing {
    DIR* directory = nullptr;
    ~Listing() {
        if (directory) ::closedir(directory);
    }
};

// A listing of its own through a copy of the folder's descriptor, read from the start.
FolderListing::FolderListing(const Folder& folder) : m_listing(std::make_unique<Listing>()) {
    // closedir also closes the descriptor under the stream, so the stream gets a duplicate and the
    // Folder keeps its own. Duplicates share one read position, hence the rewind at the end.
    const int fd = ::fcntl(static_cast<int>(folder.Handle()), F_DUPFD_CLOEXEC, 0);
    m_listing->directory = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!m_listing->directory) {
        // fdopendir takes the descriptor over only when it succeeds.
        if (fd >= 0) ::close(fd);
        m_failed = true;
        return;
    }
    ::rewinddir(m_listing->directory);
}

FolderListing::~FolderListing() = default;

bool FolderListing::Next() {
    if (!m_listing->directory) return false;
    for (;;) {
        // readdir answers null both at the end and on an error; only errno tells them apart.
        errno = 0;
        const dirent* found = ::readdir(m_listing->directory);
        if (!found) {
            m_failed = errno != 0;
            return false;
        }
        if (IsDots(found->d_name)) continue;
        m_name = found->d_name;
        m_entry = Describe(found->d_type, ::dirfd(m_listing->directory), found->d_name);
        return true;
    }
}

bool DescribeEntry(const std::string& path, std::string& name, ListedEntry& entry) {
    struct stat status;
    // Describe cannot report a missing entry, so that is settled first.
    if (::lstat(path.c_str(), &status) != 0) return false;
    name = Name(path);
    entry = Describe(DT_UNKNOWN, AT_FDCWD, path.c_str());
    return true;
}

// Resolves "." and ".." in the text alone, without looking at links: in "/home/a", the path
// "../b/./c" becomes "/home/b/c". The result is empty when the current folder cannot be had.
std::string AbsolutePath(const std::string& path) {
    std::string joined = path;
    if (joined.empty() || joined.front() != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return {};
        joined = Join(cwd, path);
    }
    std::string absolute;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        const std::string_view segment(joined.data() + start, end - start);
        if (segment == "..") {
            absolute = Parent(absolute);
            // Kept as "/", the root would make the next segment start with two slashes.
            if (absolute == "/") absolute.clear();
        } else if (!segment.empty() && segment != ".") {
            absolute.append("/").append(segment);
        }
        start = end + 1;
    }
    return absolute.empty() ? "/" : absolute;
}

bool TooLongToList(const std::string&) { return false; }

bool TooLongToOpen(const std::string&) { return false; }

}  // namespace vostrane::fs
