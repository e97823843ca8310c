// POSIX side of the file-system seam.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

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

}  // namespace

bool InputFile::Open(const std::string& path) {
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    m_handle = fd;
    m_size = static_cast<std::uint64_t>(status.st_size);
    m_attributes = status.st_mode & 07777;
    return true;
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

bool FileReplacement::Begin(const InputFile& original, const std::string& path,
                            const std::string& temporaryPath) {
    Abandon();
    if (::unlink(temporaryPath.c_str()) != 0 && errno != ENOENT) return false;
    m_path = path;
    m_temporaryPath = temporaryPath;
    m_keptAttributes = original.Attributes();

    int fd = -1;
#ifdef O_TMPFILE
    // Unnamed until it is complete. Not every file system can do that; those get a named copy.
    const std::size_t cut = path.rfind('/');
    const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
    fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    m_vanishesOnClose = fd >= 0;
#endif
    if (fd < 0) {
        fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
        if (fd < 0) return false;
        m_copyNamed = true;
    }
    m_handle = fd;
    return true;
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
    if (::fchmod(fd, static_cast<mode_t>(m_keptAttributes)) != 0) return false;
    if (m_vanishesOnClose) {
        // Names the finished copy; fails rather than replace anything planted there meanwhile.
        char self[32];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        if (::linkat(AT_FDCWD, self, AT_FDCWD, m_temporaryPath.c_str(), AT_SYMLINK_FOLLOW) != 0)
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

bool EntryExists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

struct CFileFind::Listing {
    std::string folder;  // the folder part of the pattern, ending in '/'
    DIR* directory = nullptr;
    std::string singleEntry;  // the one entry of a pattern without a wildcard
    bool singleEntryPending = false;

    std::string nextName;
    bool nextIsDirectory = false;
    bool hasNext = false;

    std::string currentName;
    bool currentIsDirectory = false;

    ~Listing() {
        if (directory) ::closedir(directory);
    }

    void FetchNext() {
        hasNext = false;
        if (directory) {
            if (const dirent* entry = ::readdir(directory)) {
                nextName = entry->d_name;
                nextIsDirectory = EntryIsDirectory(entry->d_type);
                hasNext = true;
            }
            return;
        }
        if (singleEntryPending) {
            singleEntryPending = false;
            nextName = singleEntry;
            nextIsDirectory = EntryIsDirectory(DT_UNKNOWN);
            hasNext = true;
        }
    }

    // Linked folders count as folders, as they do for the Windows listing of junctions.
    bool EntryIsDirectory(unsigned char type) const {
        if (type == DT_DIR) return true;
        if (type != DT_LNK && type != DT_UNKNOWN) return false;
        struct stat status;
        return ::stat((folder + nextName).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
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
    m_listing->currentIsDirectory = m_listing->nextIsDirectory;
    m_listing->FetchNext();
    return m_listing->hasNext;
}

bool CFileFind::IsDots() const {
    return m_listing && m_listing->currentIsDirectory &&
           (m_listing->currentName == "." || m_listing->currentName == "..");
}

bool CFileFind::IsDirectory() const { return m_listing && m_listing->currentIsDirectory; }

std::string CFileFind::GetFilePath() const {
    return m_listing ? m_listing->folder + m_listing->currentName : std::string();
}

void CFileFind::Close() { m_listing.reset(); }

}  // namespace vostrane::fs
