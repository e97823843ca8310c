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

// Kernels before 6.10 let an unnamed copy be given a name only through /proc; without /proc (a
// chroot, a minimal container) the copy is made under its name from the start.
bool CanNameUnnamedFiles() {
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    return procMounted;
}

#ifdef O_TMPFILE
// Gives the unnamed copy open at `fd` the name `path`. Linux 6.10 and later let the process that
// made the copy name it by its descriptor, which saves walking /proc for every file; older
// kernels refuse that with ENOENT unless the caller may read any folder, and are then not asked
// again.
bool NameUnnamedCopy(int fd, const std::string& path) {
    static std::atomic<bool> byDescriptorRefused{false};
    if (!byDescriptorRefused.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno != ENOENT) return false;
    }
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
    // The same name through /proc worked, so ENOENT was the kernel refusing the descriptor.
    byDescriptorRefused.store(true, std::memory_order_relaxed);
    return true;
}
#endif

// Who the copies belong to unless told otherwise; a batch never changes its own identity.
uid_t OwnUser() {
    static const uid_t user = ::geteuid();
    return user;
}

gid_t OwnGroup() {
    static const gid_t group = ::getegid();
    return group;
}

#ifdef __linux__
// ACLs are extended attributes here, so this carries them over as well. Attributes the copy
// cannot take (another namespace's, say) are passed over, as `sed -i` does.
void CopyExtendedAttributes(int from, int to) {
    const ssize_t listed = ::flistxattr(from, nullptr, 0);
    if (listed <= 0) return;
    std::vector<char> names(static_cast<std::size_t>(listed));
    const ssize_t length = ::flistxattr(from, names.data(), names.size());
    if (length <= 0) return;
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + length;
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

OpenStatus InputFile::Open(const std::string& path, const ListedEntry* listed) {
    Close();
    if (listed && (listed->isLink || listed->isOtherType || listed->isDirectory)) {
        // Not opened; but one gone since it was listed lost nothing and is no failure.
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 && errno == ENOENT) return OpenStatus::Gone;
        return listed->isLink ? OpenStatus::Link : OpenStatus::NotAFile;
    }
    // Not blocking on a FIFO, and not following a link: both are refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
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

FileReplacement::Refusal FileReplacement::Begin(const InputFile& original, const std::string& path,
                                                const std::string& temporaryPath) {
    Abandon();
    m_path = path;
    m_temporaryPath = temporaryPath;
    m_mode = original.m_mode;

    int fd = -1;
#ifdef O_TMPFILE
    // Unnamed until it is complete. Not every file system can do that; those get a named copy.
    if (CanNameUnnamedFiles()) {
        fd = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        m_vanishesOnClose = fd >= 0;
    }
#endif
    if (fd < 0) {
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        fd = ::open(temporaryPath.c_str(), flags, 0600);
        // A leftover of an interrupted run: removed, never written through.
        if (fd < 0 && errno == EEXIST && ::unlink(temporaryPath.c_str()) == 0)
            fd = ::open(temporaryPath.c_str(), flags, 0600);
        if (fd < 0) return Refusal::CannotCreate;
        m_copyNamed = true;
    }
    m_handle = fd;

    // Run by an administrator, the copy would otherwise belong to the administrator. Where the
    // owner cannot be given away, the group may still be kept.
    const uid_t owner = static_cast<uid_t>(original.m_owner);
    const gid_t group = static_cast<gid_t>(original.m_group);
    if ((owner != OwnUser() || group != OwnGroup()) && ::fchown(fd, owner, group) != 0)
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
    if (m_vanishesOnClose) {
        // Names the finished copy; fails rather than replace anything planted there meanwhile.
        if (!NameUnnamedCopy(fd, m_temporaryPath) &&
            !(errno == EEXIST && ::unlink(m_temporaryPath.c_str()) == 0 &&
              NameUnnamedCopy(fd, m_temporaryPath)))
            return false;
        m_vanishesOnClose = false;
        m_copyNamed = true;
    }
    m_handle = -1;
    if (::close(fd) != 0 || ::rename(m_temporaryPath.c_str(), m_path.c_str()) != 0) return false;
    m_copyNamed = false;
    return true;
}

void FileReplacement::Abandon() {
    if (m_handle >= 0) ::close(static_cast<int>(m_handle));
    m_handle = -1;
    if (m_copyNamed) ::unlink(m_temporaryPath.c_str());
    m_copyNamed = false;
    m_vanishesOnClose = false;
}

bool IdentifyFolder(const std::string& folder, FolderId& id) {
    struct stat status;
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    id.volume = static_cast<std::uint64_t>(status.st_dev);
    id.index = static_cast<std::uint64_t>(status.st_ino);
    return true;
}

FolderLock::FolderLock(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return;
    }
    m_handle = fd;
}

FolderLock::~FolderLock() {
    if (m_handle >= 0) ::close(static_cast<int>(m_handle));  // closing releases the lock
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
        if (type == DT_UNKNOWN) {
            struct stat status;
            if (::lstat((folder + nextName).c_str(), &status) != 0) return;  // opening will tell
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
                ::stat((folder + nextName).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        }
    }
};

CFileFind::CFileFind() = default;
CFileFind::~CFileFind() = default;

bool CFileFind::FindFile(const std::string& pattern) {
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
        listing->directory = ::opendir(listing->folder.c_str());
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
