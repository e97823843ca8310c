// Folders are listed by their real (wide) names and each name is spelled in the ANSI code page
// here, so that an entry without an exact spelling is known as such instead of being mistaken
// for another file or for one that is gone.
#include "vostrane/os/folder_listing.h"

#include "vostrane/os/code_page.h"
#include "vostrane/os/path.h"
#include "win32_handles.h"

namespace vostrane::fs {

namespace {

// What the narrow calls take, and what the listing appends to a folder's path.
constexpr std::size_t kMaxPathLength = MAX_PATH;
constexpr char kAllEntries[] = "*.*";

bool IsDots(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// `folder`: the folder the entry was listed in, as the caller named it. Only a name without a
// narrow spelling needs the folder made absolute, for the entry's real path.
void Describe(const WIN32_FIND_DATAW& found, const std::string& folder, std::string& name,
              ListedEntry& entry) {
    entry = ListedEntry{};
    name = Narrow(found.cFileName, CP_ACP, &entry.nameSpelled);
    if (!entry.nameSpelled)
        entry.realPath =
            Narrow(Widen(Join(AbsolutePath(folder), ""), CP_ACP) + found.cFileName, CP_UTF8);
    entry.facts.attributes = found.dwFileAttributes;
    entry.isDirectory = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    entry.isLink = found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    entry.size = Combine(found.nFileSizeHigh, found.nFileSizeLow);
    entry.facts.creationTime =
        Combine(found.ftCreationTime.dwHighDateTime, found.ftCreationTime.dwLowDateTime);
}

}  // namespace

struct FolderListing::Listing {
    HANDLE search = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW next{};
    bool hasNext = false;
    std::string folder;  // as the folder was opened
    ~Listing() {
        if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
    }
};

// A held folder cannot be swapped while it is listed, so its path names it still.
FolderListing::FolderListing(const Folder& folder) : m_listing(std::make_unique<Listing>()) {
    if (TooLongToList(folder.Path())) {
        m_failed = true;
        return;
    }
    m_listing->folder = folder.Path();
    m_listing->search =
        ::FindFirstFileW(Widen(Join(folder.Path(), kAllEntries), CP_ACP).c_str(), &m_listing->next);
    m_listing->hasNext = m_listing->search != INVALID_HANDLE_VALUE;
    // An empty drive's root has not even the dots.
    m_failed = !m_listing->hasNext && ::GetLastError() != ERROR_FILE_NOT_FOUND;
}

FolderListing::~FolderListing() = default;

bool FolderListing::Next() {
    while (m_listing->hasNext) {
        const WIN32_FIND_DATAW found = m_listing->next;
        m_listing->hasNext = ::FindNextFileW(m_listing->search, &m_listing->next) != FALSE;
        if (!m_listing->hasNext) m_failed = ::GetLastError() != ERROR_NO_MORE_FILES;
        if (IsDots(found.cFileName)) continue;
        Describe(found, m_listing->folder, m_name, m_entry);
        return true;
    }
    return false;
}

bool DescribeEntry(const std::string& path, std::string& name, ListedEntry& entry) {
    if (path.empty() || TooLongToOpen(path)) return false;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(Widen(path, CP_ACP).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    ::FindClose(search);
    const std::string folder = Parent(path);
    Describe(found, folder.empty() ? "." : folder, name, entry);
    return true;
}

std::string AbsolutePath(const std::string& path) {
    char absolute[MAX_PATH];
    const DWORD length = ::GetFullPathNameA(path.c_str(), MAX_PATH, absolute, nullptr);
    return length == 0 || length >= MAX_PATH ? std::string() : std::string(absolute, length);
}

bool TooLongToList(const std::string& path) {
    return Join(path, kAllEntries).size() >= kMaxPathLength;
}

bool TooLongToOpen(const std::string& path) { return path.size() >= kMaxPathLength; }

}  // namespace vostrane::fs
