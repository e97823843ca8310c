// POSIX side of the file-system seam.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "file_system.h"

namespace vostrane::fs {

const char kAllEntriesPattern[] = "/*.*";

namespace {

// The pattern as an absolute path with "." and ".." segments and repeated slashes resolved
// lexically, as the Windows listing makes its patterns absolute (links are not followed).
bool MakeAbsolute(const std::string& pattern, std::string& absolute) {
    std::string joined = pattern;
    if (joined.front() != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return false;
        joined = std::string(cwd) + "/" + pattern;
    }
    absolute.clear();
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        const std::string_view segment(joined.data() + start, end - start);
        if (segment == "..") {
            const std::size_t parent = absolute.rfind('/');
            absolute.erase(parent == std::string::npos ? 0 : parent);
        } else if (!segment.empty() && segment != ".") {
            absolute.append("/").append(segment);
        }
        start = end + 1;
    }
    if (absolute.empty()) absolute = "/";
    return true;
}

std::string FolderOf(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
}

// The entry's name in its folder: what is opened relative to the folder's descriptor.
const char* NameIn(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? path.c_str() : path.c_str() + cut + 1;
}

FolderId IdOf(const struct stat& status) {
    return FolderId{static_cast<std::uint64_t>(status.st_dev),
                    static_cast<std::uint64_t>(status.st_ino)};
}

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
#endif

}  // namespace

OpenStatus Folder::Open(const std::string& path) {
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT    ? OpenStatus::Gone
               : errno == ENOTDIR ? OpenStatus::NotAFile
                                  : OpenStatus::Unreadable;
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return OpenStatus::Unreadable;
    }
    m_handle = fd;
    m_path = path;
    m_id = IdOf(status);
    return OpenStatus::Opened;
}

OpenStatus Folder::OpenParentOf(const std::string& filePath) { return Open(FolderOf(filePath)); }

OpenStatus Folder::OpenEntry(const Folder& parent, const std::string& path, bool followLink) {
    Close();
    const char* name = NameIn(path);
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int fd = ::openat(static_cast<int>(parent.m_handle), name, flags);
    if (fd < 0) {
        if (errno == ENOENT) return OpenStatus::Gone;
        struct stat status;
        if (errno == ELOOP || (errno == ENOTDIR &&
                               ::fstatat(static_cast<int>(parent.m_handle), name, &status,
                                         AT_SYMLINK_NOFOLLOW) == 0 &&
                               S_ISLNK(status.st_mode)))
            return followLink ? OpenStatus::Unreadable : OpenStatus::Link;
        return errno == ENOTDIR ? OpenStatus::NotAFile : OpenStatus::Unreadable;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return OpenStatus::Unreadable;
    }
    m_handle = fd;
    m_path = path;
    m_id = IdOf(status);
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

bool EntryExists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

OpenStatus InputFile::Open(const Folder& folder, const std::string& path,
                           const ListedEntry* listed) {
    Close();
    const int in = static_cast<int>(folder.m_handle);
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
    m_mode = status.st_mode & 07777;
    m_owner = status.st_uid;
    m_group = status.st_gid;
    return OpenStatus::Opened;
}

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

// Whether a file may be replaced is the folder's permissions' affair here, as for `sed -i`.
FileReplacement::Refusal FileReplacement::RefusalFor(const InputFile&) { return Refusal::None; }

FileReplacement::Refusal FileReplacement::Begin(const InputFile& original, const Folder& folder,
                                                const std::string& path,
                                                const std::string& temporaryPath) {
    Abandon();
    m_folder = folder.m_handle;
    const int in = static_cast<int>(m_folder);
    const char* temporaryName = NameIn(temporaryPath);
    m_path = path;
    m_temporaryPath = temporaryPath;
    m_mode = original.m_mode;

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
        fd = ::openat(in, temporaryName, flags, 0600);
        // A leftover of an interrupted run: removed, never written through. No live rewrite
        // is writing it: every rewrite in this folder holds its lock.
        if (fd < 0 && errno == EEXIST && ::unlinkat(in, temporaryName, 0) == 0)
            fd = ::openat(in, temporaryName, flags, 0600);
        if (fd < 0) return Refusal::CannotCreate;
        m_copyNamed = true;
    }
    m_handle = fd;

    // Run by an administrator, the copy would belong to the administrator; in a set-group-ID
    // folder it would take the folder's group. So what the copy got is compared with the
    // original, not with the program's own identity. Where the owner cannot be given away, the
    // group may still be kept.
    const uid_t owner = static_cast<uid_t>(original.m_owner);
    const gid_t group = static_cast<gid_t>(original.m_group);
    struct stat copy;
    if ((::fstat(fd, &copy) != 0 || copy.st_uid != owner || copy.st_gid != group) &&
        ::fchown(fd, owner, group) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), group);
#ifdef __linux__
    CopyExtendedAttributes(static_cast<int>(original.m_handle), fd);
#endif
    return Refusal::None;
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

bool FileReplacement::Commit() {
    if (m_handle < 0) return false;
    const int fd = static_cast<int>(m_handle);
    // After the owner is set: a change of owner clears the set-user-ID and set-group-ID bits.
    if (::fchmod(fd, static_cast<mode_t>(m_mode)) != 0) return false;
    const int in = static_cast<int>(m_folder);
    const char* temporaryName = NameIn(m_temporaryPath);
    if (m_vanishesOnClose) {
        // Names the finished copy. What stands at that name is a leftover of an interrupted run
        // (no live rewrite is writing it: every rewrite in this folder holds its lock): it is
        // removed, and the copy named again.
        if (!NameUnnamedCopy(fd, in, temporaryName) &&
            !(errno == EEXIST && ::unlinkat(in, temporaryName, 0) == 0 &&
              NameUnnamedCopy(fd, in, temporaryName)))
            return false;
        m_vanishesOnClose = false;
        m_copyNamed = true;
    }
    m_handle = -1;
    if (::close(fd) != 0 || ::renameat(in, temporaryName, in, NameIn(m_path)) != 0) return false;
    m_copyNamed = false;
    return true;
}

void FileReplacement::Abandon() {
    if (m_handle >= 0) ::close(static_cast<int>(m_handle));
    m_handle = -1;
    if (m_copyNamed) ::unlinkat(static_cast<int>(m_folder), NameIn(m_temporaryPath), 0);
    m_copyNamed = false;
    m_vanishesOnClose = false;
}

// Each Folder is an open file description of its own, and flock keeps two of them apart even
// within one process, so two workers of one batch take turns as two programs do.
FolderLock::FolderLock(const Folder& folder) {
    const int fd = static_cast<int>(folder.m_handle);
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) m_handle = fd;
}

FolderLock::~FolderLock() {
    if (m_handle >= 0) ::flock(static_cast<int>(m_handle), LOCK_UN);
}

bool FindFavoritesFolder(std::string&) { return false; }

struct CFileFind::Listing {
    std::string folder;  // the folder part of the pattern, ending in '/'
    DIR* directory = nullptr;
    std::string singleEntry;  // the one entry of a pattern without a wildcard
    bool singleEntryPending = false;

    std::string nextName;
    ListedEntry nextEntry;
    bool hasNext = false;

    std::string currentName;
    ListedEntry currentEntry;

    ~Listing() {
        if (directory) ::closedir(directory);
    }

    void FetchNext() {
        hasNext = false;
        if (directory) {
            if (const dirent* entry = ::readdir(directory)) {
                nextName = entry->d_name;
                Describe(entry->d_type);
                hasNext = true;
            }
            return;
        }
        if (singleEntryPending) {
            singleEntryPending = false;
            nextName = singleEntry;
            Describe(DT_UNKNOWN);
            hasNext = true;
        }
    }

    // Linked folders count as folders, as they do for the Windows listing of junctions.
    void Describe(unsigned char type) {
        nextEntry = ListedEntry{};
        const int in = directory ? ::dirfd(directory) : AT_FDCWD;
        const std::string name = directory ? nextName : folder + nextName;
        if (type == DT_UNKNOWN) {
            struct stat status;
            if (::fstatat(in, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                return;  // opening will tell
            type = S_ISLNK(status.st_mode)   ? DT_LNK
                   : S_ISDIR(status.st_mode) ? DT_DIR
                   : S_ISREG(status.st_mode) ? DT_REG
                                             : DT_FIFO;
        }
        nextEntry.isLink = type == DT_LNK;
        nextEntry.isOtherType = type != DT_REG && type != DT_DIR && type != DT_LNK;
        if (type == DT_DIR) {
            nextEntry.isDirectory = true;
        } else if (type == DT_LNK) {
            struct stat status;
            nextEntry.isDirectory =
                ::fstatat(in, name.c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode);
        }
    }
};

CFileFind::CFileFind() = default;
CFileFind::~CFileFind() = default;

bool CFileFind::FindFile(const std::string& pattern, const Folder* folder) {
    Close();
    if (pattern.empty() || pattern.size() >= kMaxPatternLength || pattern.back() == '/')
        return false;

    std::string absolute;
    if (!MakeAbsolute(pattern, absolute)) return false;
    const std::size_t cut = absolute.rfind('/');
    auto listing = std::make_unique<Listing>();
    listing->folder = absolute.substr(0, cut);
    if (listing->folder.empty() || listing->folder.back() != '/') listing->folder += '/';
    const std::string lastComponent = absolute.substr(cut + 1);

    if (lastComponent == "*.*") {
        if (folder) {
            // A listing of its own through the folder's descriptor, read from the start.
            const int fd = ::fcntl(static_cast<int>(folder->m_handle), F_DUPFD_CLOEXEC, 0);
            listing->directory = fd >= 0 ? ::fdopendir(fd) : nullptr;
            if (!listing->directory) {
                if (fd >= 0) ::close(fd);
                return false;
            }
            ::rewinddir(listing->directory);
        } else {
            listing->directory = ::opendir(listing->folder.c_str());
        }
        if (!listing->directory) return false;
    } else {
        struct stat status;
        if (::lstat(absolute.c_str(), &status) != 0) return false;
        listing->singleEntry = lastComponent;
        listing->singleEntryPending = true;
    }
    listing->FetchNext();
    if (!listing->hasNext) return false;
    m_listing = std::move(listing);
    return true;
}

bool CFileFind::FindNextEntry() {
    if (!m_listing || !m_listing->hasNext) return false;
    m_listing->currentName = std::move(m_listing->nextName);
    m_listing->currentEntry = m_listing->nextEntry;
    m_listing->FetchNext();
    return m_listing->hasNext;
}

bool CFileFind::IsDots() const {
    return m_listing && m_listing->currentEntry.isDirectory &&
           (m_listing->currentName == "." || m_listing->currentName == "..");
}

bool CFileFind::IsDirectory() const { return m_listing && m_listing->currentEntry.isDirectory; }

const ListedEntry& CFileFind::Entry() const { return m_listing->currentEntry; }

std::string CFileFind::GetFilePath() const {
    return m_listing ? m_listing->folder + m_listing->currentName : std::string();
}

void CFileFind::Close() { m_listing.reset(); }

}  // namespace vostrane::fs
