// POSIX side of the file-system seam.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "file_system.h"

namespace vostrane::fs {

const char kAllEntriesPattern[] = "/*.*";

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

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

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    // One read for the size the file had when opened; a file that grows meanwhile is read on.
    bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd, &bytes[filled], bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(filled);
    return true;
}

bool ReplaceFileContents(const std::string& path, const std::string& temporaryPath,
                         std::string_view bytes) {
    struct stat original;
    if (::stat(path.c_str(), &original) != 0) return false;
    if (::unlink(temporaryPath.c_str()) != 0 && errno != ENOENT) return false;

    const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0) return false;
    bool written = WriteAll(fd, bytes) && ::fchmod(fd, original.st_mode & 07777) == 0;
    written = (::close(fd) == 0) && written;
    if (written && ::rename(temporaryPath.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporaryPath.c_str());
    return false;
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
