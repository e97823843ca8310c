#include "vostrane/os/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vostrane/os/path.h"

namespace vostrane::fs {

namespace {

// Kernels before 6.10 let an unnamed copy be given a name only through /proc; without /proc (a
// chroot, a minimal container) the copy is made under its name from the start.
bool CanNameUnnamedFiles() {
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    return procMounted;
}

#ifdef O_TMPFILE
// Gives the unnamed copy open at `fd` the name `name` in the folder open at `folder`. Linux 6.10
// and later let the process that made the copy name it by its descriptor, which saves walking
// /proc for every file; older kernels refuse that with ENOENT unless the caller may read any
// folder, and are then not asked again.
bool NameUnnamedCopy(int fd, int folder, const char* name) {
    static std::atomic<bool> byDescriptorRefused{false};
    if (!byDescriptorRefused.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return true;
        if (errno != ENOENT) return false;
    }
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW) != 0) return false;
    // The same name through /proc worked, so ENOENT was the kernel refusing the descriptor.
    byDescriptorRefused.store(true, std::memory_order_relaxed);
    return true;
}
#endif

#ifdef __linux__
// The names of a file's extended attributes, each ending in a NUL.
std::vector<char> AttributeNames(int fd) {
    std::vector<char> names;
    const ssize_t listed = ::flistxattr(fd, nullptr, 0);
    if (listed <= 0) return names;
    names.resize(static_cast<std::size_t>(listed));
    const ssize_t length = ::flistxattr(fd, names.data(), names.size());
    names.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return names;
}

bool Lists(const std::vector<char>& names, const char* wanted) {
    for (const char* name = names.data(); name < names.data() + names.size();
         name += std::char_traits<char>::length(name) + 1)
        if (std::strcmp(name, wanted) == 0) return true;
    return false;
}

// ACLs are extended attributes here, so this carries them over as well. What the copy got from
// its folder and the original lacks (an access ACL made from the folder's default ACL, say)
// comes off first: the copy must grant nobody more than the original did. Attributes the copy
// cannot take or shed (another namespace's, say) are passed over, as `sed -i` does.
void CopyExtendedAttributes(int from, int to) {
    const std::vector<char> originals = AttributeNames(from);
    const std::vector<char> inherited = AttributeNames(to);
    for (const char* name = inherited.data(); name < inherited.data() + inherited.size();
         name += std::char_traits<char>::length(name) + 1)
        if (!Lists(originals, name)) ::fremovexattr(to, name);
    std::vector<char> value;
    for (const char* name = originals.data(); name < originals.data() + originals.size();
         name += std::char_traits<char>::length(name) + 1) {
        const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0) continue;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got >= 0) ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0);
    }
}

// Whether the folder open at `folder` lets files be made in it but none renamed or removed: a
// copy made there could never take the file's place, nor be taken away again.
bool KeepsEveryName(int folder) {
    int flags = 0;
    return ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}
#else
bool KeepsEveryName(int) { return false; }
#endif

// Makes the copy at the first free name of TemporaryCopyPath through `make(name)`, which fails
// with EEXIST where a name is taken; `path` is where the copy stands then. False when no name
// could be had.
template <typename Make>
bool AtFreeName(const std::string& original, std::string& path, Make make) {
    for (int attempt = 0; attempt < kTemporaryCopyAttempts; ++attempt) {
        path = TemporaryCopyPath(original, attempt);
        if (make(NameIn(path))) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace

// The folder's permissions would let its owner, or root, replace a file that no one may write:
// its missing write bits are taken as the Windows read-only attribute is, whoever runs.
Reason FileReplacement::RefusalFor(const InputFile& original) {
    return original.Facts().mode & 0222 ? Reason::None : Reason::ReadOnly;
}

Reason FileReplacement::Begin(const InputFile& original, const Folder& folder,
                              const std::string& path) {
    Abandon();
    m_folder = folder.Handle();
    const Reason refusal = RefusalFor(original);
    if (refusal != Reason::None) return refusal;
    const int in = static_cast<int>(m_folder);
    if (KeepsEveryName(in)) return Reason::CannotReplace;
    m_path = path;
    m_original = original.Facts();

    int fd = -1;
#ifdef O_TMPFILE
    // Unnamed until it is complete. Not every file system can do that; those get a named copy.
    if (CanNameUnnamedFiles()) {
        fd = ::openat(in, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        m_vanishesOnClose = fd >= 0;
    }
#endif
    if (fd < 0) {
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        if (!AtFreeName(path, m_temporaryPath, [&](const char* name) {
                fd = ::openat(in, name, flags, 0600);
                return fd >= 0;
            }))
            return Reason::CannotWriteCopy;
        m_copyNamed = true;
    }
    m_handle = fd;

    // Run by an administrator, the copy would belong to the administrator; in a set-group-ID
    // folder it would take the folder's group. So what the copy got is compared with the
    // original, not with the program's own identity. Where the owner cannot be given away, the
    // group may still be kept.
    const uid_t owner = static_cast<uid_t>(m_original.owner);
    const gid_t group = static_cast<gid_t>(m_original.group);
    struct stat copy;
    if ((::fstat(fd, &copy) != 0 || copy.st_uid != owner || copy.st_gid != group) &&
        ::fchown(fd, owner, group) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), group);
#ifdef __linux__
    CopyExtendedAttributes(static_cast<int>(original.Handle()), fd);
#endif
    return Reason::None;
}

bool FileReplacement::Write(std::string_view bytes) {
    if (m_handle < 0) return false;
    while (!bytes.empty()) {
        const ssize_t written = ::write(static_cast<int>(m_handle), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool FileReplacement::Flush() { return m_handle >= 0 && ::fsync(static_cast<int>(m_handle)) == 0; }

Reason FileReplacement::Commit() {
    if (m_handle < 0) return Reason::CannotReplace;
    const int fd = static_cast<int>(m_handle);
    // After the owner is set: a change of owner clears the set-user-ID and set-group-ID bits.
    if (::fchmod(fd, static_cast<mode_t>(m_original.mode)) != 0) return Reason::CannotReplace;
    const int in = static_cast<int>(m_folder);
    if (m_vanishesOnClose) {
        if (!AtFreeName(m_path, m_temporaryPath,
                        [&](const char* name) { return NameUnnamedCopy(fd, in, name); }))
            return Reason::CannotReplace;
        m_vanishesOnClose = false;
        m_copyNamed = true;
    }
    m_handle = -1;
    if (::close(fd) != 0 || ::renameat(in, NameIn(m_temporaryPath), in, NameIn(m_path)) != 0)
        return Reason::CannotReplace;
    m_copyNamed = false;
    return Reason::None;
}

void FileReplacement::Abandon() {
    const int in = static_cast<int>(m_folder);
    // Where the folder lets nothing be removed, the copy is emptied: through its descriptor, or
    // once Commit has closed that, through the name this replacement made it at, while the
    // folder's lock keeps every other rewrite off it.
    if (m_copyNamed && ::unlinkat(in, NameIn(m_temporaryPath), 0) != 0 && errno != ENOENT) {
        if (m_handle >= 0) {
            (void)::ftruncate(static_cast<int>(m_handle), 0);
        } else {
            const int copy =
                ::openat(in, NameIn(m_temporaryPath), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
            if (copy >= 0) ::close(copy);
        }
    }
    if (m_handle >= 0) ::close(static_cast<int>(m_handle));
    m_handle = -1;
    m_copyNamed = false;
    m_vanishesOnClose = false;
}

}  // namespace vostrane::fs
