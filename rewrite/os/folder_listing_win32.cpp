// Folders are listed by their real (wide) names, each spelled in UTF-8 here; whether it has a
// spelling in the ANSI code page too is told for the window, whose paths take no other.
#include "vostrane/os/folder_listing.h"

#include "vostrane/os/code_page.h"
#include "vostrane/os/path.h"
#include "vostrane/os/system_path.h"
#include "win32_handles.h"

namespace vostrane::fs {

namespace {

// What the listing appends to a folder's path: in the long form no wildcard is rewritten, and
// "*" alone matches every name.
constexpr char kAllEntries[] = "*";

bool IsDots(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

bool HasAnsiSpelling(std::wstring_view name) {
    for (const wchar_t c : name)
        if (c >= 0x80) {
            bool exact = false;
            Narrow(name, CP_ACP, &exact);
            return exact;
        }
    return true;
}

void Describe(const WIN32_FIND_DATAW& found, std::string& name, ListedEntry& entry) {
    entry = ListedEntry{};
    name = FromSystem(found.cFileName, &entry.nameSpelled);
    entry.inAnsiCodePage = HasAnsiSpelling(found.cFileName);
    entry.facts.attributes = found.dwFileAttributes;
    entry.isDirectory = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    entry.isLink = found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    entry.size = Combine(found.nFileSizeHigh, found.nFileSizeLow);
    entry.facts.creationTime =
        Combine(found.ftCreationTime.dwHighDateTime, found.ftCreationTime.dwLowDateTime);
}

HANDLE FindFirst(const std::string& pattern, WIN32_FIND_DATAW& found) {
    // The short 8.3 names are never used: not asking for them spares the file system the work.
    return ::FindFirstFileExW(SystemPath(pattern).c_str(), FindExInfoBasic, &found,
                              FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
}

bool TooLongForTheSystem(std::string_view path) {
    // A UTF-8 path is never shorter than its UTF-16 form: only a long one needs converting.
    constexpr std::size_t kLongFormPrefix = 8;  // "\\?\UNC\"
    if (path.size() + kLongFormPrefix < kLongestSystemPath) return false;
    return SystemPath(path).size() >= kLongestSystemPath;
}

}  // namespace

struct FolderListing::Listing {
    HANDLE search = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW next{};
    bool hasNext = false;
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
    m_listing->search = FindFirst(Join(folder.Path(), kAllEntries), m_listing->next);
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
        Describe(found, m_name, m_entry);
        return true;
    }
    return false;
}

bool DescribeEntry(const std::string& path, std::string& name, ListedEntry& entry) {
    if (path.empty() || TooLongToOpen(path)) return false;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirst(path, found);
    if (search == INVALID_HANDLE_VALUE) return false;
    ::FindClose(search);
    Describe(found, name, entry);
    return true;
}

std::string AbsolutePath(const std::string& path) {
    const std::wstring wide = Widen(path, CP_UTF8);
    if (wide.empty()) return {};
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring absolute(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, &absolute[0], nullptr);
    if (length == 0 || length >= needed) return {};
    absolute.resize(length);
    return FromSystem(absolute);
}

bool TooLongToList(const std::string& path) { return TooLongForTheSystem(Join(path, kAllEntries)); }

bool TooLongToOpen(const std::string& path) { return TooLongForTheSystem(path); }

}  // namespace vostrane::fs
