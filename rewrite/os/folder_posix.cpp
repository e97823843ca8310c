#include "vostrane/os/folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "vostrane/os/path.h"
#include "vostrane/os/folder_listing.h"
#include "posix_names.h"

namespace vostrane::fs {

namespace {

// The identity of the folder open at `fd`; closes it when there is none to be had.
bool Identify(int fd, FolderId& id) {
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return false;
    }
    id = IdOf(status);
    return true;
}

}  // namespace

OpenStatus Folder::Open(const std::string& path) {
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT    ? OpenStatus::Gone
               : errno == ENOTDIR ? OpenStatus::NotAFile
                                  : OpenStatus::Unreadable;
    if (!Identify(fd, m_id)) return OpenStatus::Unreadable;
    m_handle = fd;
    m_path = path;
    return OpenStatus::Opened;
}

OpenStatus Folder::OpenNamed(const std::string& path, bool followLink) {
    if (followLink) return Open(path);
    // Behind a trailing slash the system follows a link whatever the flags say.
    std::string named = path;
    while (named.size() > 1 && EndsWithSeparator(named)) named.pop_back();
    if (named == "/") return Open(named);
    Folder parent;
    const OpenStatus opened = parent.OpenParentOf(named);
    if (opened != OpenStatus::Opened) return opened;
    return OpenEntry(parent, named, false);
}

OpenStatus Folder::OpenEntry(const Folder& parent, const std::string& path, bool followLink) {
    Close();
    const char* name = NameIn(path);
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int fd = ::openat(static_cast<int>(parent.Handle()), name, flags);
    if (fd < 0) {
        if (errno == ENOENT) return OpenStatus::Gone;
        struct stat status;
        if (errno == ELOOP || (errno == ENOTDIR &&
                               ::fstatat(static_cast<int>(parent.Handle()), name, &status,
                                         AT_SYMLINK_NOFOLLOW) == 0 &&
                               S_ISLNK(status.st_mode)))
            return followLink ? OpenStatus::Unreadable : OpenStatus::Link;
        return errno == ENOTDIR ? OpenStatus::NotAFile : OpenStatus::Unreadable;
    }
    if (!Identify(fd, m_id)) return OpenStatus::Unreadable;
    m_handle = fd;
    m_path = path;
    return OpenStatus::Opened;
}

void Folder::Close() {
    if (m_handle < 0) return;
    ::close(static_cast<int>(m_handle));
    m_handle = -1;
}

// Climbs from this folder through "..", which leads to where the folder really is whatever path
// reached it, until it meets the root or the top of the file system.
bool Folder::LiesWithin(const Folder& root) const {
    FolderId id = m_id;
    int current = static_cast<int>(m_handle);
    bool within = false;
    for (;;) {
        if (id == root.m_id) {
            within = true;
            break;
        }
        const int parent = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (current != m_handle) ::close(current);
        current = parent;
        struct stat status;
        if (current < 0 || ::fstat(current, &status) != 0) break;
        const FolderId parentId = IdOf(status);
        if (parentId == id) break;  // "/" is its own parent
        id = parentId;
    }
    if (current >= 0 && current != m_handle) ::close(current);
    return within;
}

std::string Folder::PathForLibraries() const {
    char* real = ::realpath(m_path.c_str(), nullptr);
    if (!real) return {};
    std::string path = real;
    std::free(real);
    // The path as it now resolves must still lead to the folder held.
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !(IdOf(status) == m_id)) return {};
    return path;
}

bool EntryExists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

}  // namespace vostrane::fs
