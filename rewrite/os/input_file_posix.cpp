/*
 * Opens a regular file by its name inside an open folder and reads it through the descriptor. Open
 * turns away links, folders and other kinds, first by what the listing said and then by the
 * descriptor itself, and stores the size, facts and identity only after those checks. Read and
 * Rewind need a successful Open before them.
 */
#include "vostrane/os/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vostrane/os/path.h"
#include "vostrane/os/folder_listing.h"
#include "posix_names.h"

namespace vostrane::fs {

OpenStatus InputFile::Open(const Folder& folder, const std::string& path,
                           const ListedEntry* listed) {
    Close();
    const int in = static_cast<int>(folder.Handle());
    const char* name = NameIn(path);
    if (listed && (listed->isLink || listed->isOtherType || listed->isDirectory)) {
        // Not opened; but one gone since it was listed lost nothing and is no failure.
        struct stat status;
        if (::fstatat(in, name, &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return OpenStatus::Gone;
        return listed->isLink ? OpenStatus::Link : OpenStatus::NotAFile;
    }
    // Not blocking on a FIFO, and not following a link: both are refused below.
    const int fd = ::openat(in, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return OpenStatus::Gone;
        if (errno == ELOOP) return OpenStatus::Link;
        return OpenStatus::Unreadable;
    }
    // Asked of the descriptor, so the answer is about the file really opened, even if the name was
    // swapped since the listing.
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return OpenStatus::Unreadable;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return OpenStatus::NotAFile;
    }
    m_handle = fd;
    m_size = static_cast<std::uint64_t>(status.st_size);
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
    m_facts.mode = status.st_mode & 07777;
    m_facts.owner = status.st_uid;
    m_facts.group = status.st_gid;
    m_id = IdOf(status);
    return OpenStatus::Opened;
}

FileId InputFile::Id() const { return m_id; }

// The end of the file is true with `got` at 0, an error is false with `got` at 0. A read may bring
// less than `capacity` before the end.
bool InputFile::Read(char* buffer, std::size_t capacity, std::size_t& got) {
    for (;;) {
        const ssize_t read = ::read(static_cast<int>(m_handle), buffer, capacity);
        if (read < 0 && errno == EINTR) continue;
        got = read > 0 ? static_cast<std::size_t>(read) : 0;
        return read >= 0;
    }
}

bool InputFile::Rewind() { return ::lseek(static_cast<int>(m_handle), 0, SEEK_SET) == 0; }

void InputFile::Close() {
    if (m_handle < 0) return;
    ::close(static_cast<int>(m_handle));
    m_handle = -1;
}

}  // namespace vostrane::fs
