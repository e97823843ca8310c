#include "file_find.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "path.h"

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
        joined = Join(cwd, pattern);
    }
    absolute = "/";
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        const std::string_view segment(joined.data() + start, end - start);
        if (segment == "..")
            absolute = Parent(absolute);
        else if (!segment.empty() && segment != ".")
            absolute = Join(absolute, segment);
        start = end + 1;
    }
    return true;
}

}  // namespace

struct CFileFind::Listing {
    DIR* directory = nullptr;
    std::string singleEntryPath;  // the one entry of a pattern without a wildcard
    std::string singleEntryName;
    bool singleEntryPending = false;

    std::string nextName;
    ListedEntry nextEntry;
    bool hasNext = false;
    bool failed = false;  // the listing ended on an error

    ~Listing() {
        if (directory) ::closedir(directory);
    }

    void FetchNext() {
        hasNext = false;
        if (directory) {
            // readdir answers null both at the end and on an error; only errno tells them apart.
            errno = 0;
            if (const dirent* entry = ::readdir(directory)) {
                nextName = entry->d_name;
                Describe(entry->d_type, ::dirfd(directory), nextName);
                hasNext = true;
            } else {
                failed = errno != 0;
            }
            return;
        }
        if (singleEntryPending) {
            singleEntryPending = false;
            nextName = singleEntryName;
            Describe(DT_UNKNOWN, AT_FDCWD, singleEntryPath);
            hasNext = true;
        }
    }

    // Linked folders count as folders, as they do for the Windows listing of junctions.
    void Describe(unsigned char type, int in, const std::string& name) {
        nextEntry = ListedEntry{};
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
    if (pattern.empty() || pattern.size() >= kMaxPatternLength || EndsWithSeparator(pattern))
        return false;

    std::string absolute;
    if (!MakeAbsolute(pattern, absolute)) return false;
    auto listing = std::make_unique<Listing>();
    // Ending in a separator, for the entries' names to follow.
    std::string folderPart = Join(Parent(absolute), "");
    const std::string lastComponent = Name(absolute);

    if (lastComponent == "*.*") {
        if (folder) {
            // A listing of its own through the folder's descriptor, read from the start.
            const int fd = ::fcntl(static_cast<int>(folder->Handle()), F_DUPFD_CLOEXEC, 0);
            listing->directory = fd >= 0 ? ::fdopendir(fd) : nullptr;
            if (!listing->directory) {
                if (fd >= 0) ::close(fd);
                return false;
            }
            ::rewinddir(listing->directory);
        } else {
            listing->directory = ::opendir(folderPart.c_str());
        }
        if (!listing->directory) return false;
    } else {
        struct stat status;
        if (::lstat(absolute.c_str(), &status) != 0) return false;
        listing->singleEntryPath = absolute;
        listing->singleEntryName = lastComponent;
        listing->singleEntryPending = true;
    }
    listing->FetchNext();
    if (!listing->hasNext) return false;
    m_listing = std::move(listing);
    m_folder = std::move(folderPart);
    return true;
}

bool CFileFind::FindNextEntry() {
    if (!m_listing || !m_listing->hasNext) return false;
    m_currentName = std::move(m_listing->nextName);
    m_current = m_listing->nextEntry;
    m_listing->FetchNext();
    m_failed = m_listing->failed;
    return m_listing->hasNext;
}

void CFileFind::Close() {
    m_listing.reset();
    m_failed = false;
}

}  // namespace vostrane::fs
