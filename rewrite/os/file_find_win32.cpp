// Folders are listed by their real (wide) names and each name is spelled in the ANSI code page
// here, so that an entry without an exact spelling is known as such instead of being mistaken
// for another file or for one that is gone.
#include "file_find.h"

#include "code_page.h"
#include "path.h"
#include "win32_handles.h"

namespace vostrane::fs {

const char kAllEntriesPattern[] = "\\*.*";

struct CFileFind::Listing {
    HANDLE search = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW next{};
    bool hasNext = false;

    ~Listing() {
        if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
    }
};

CFileFind::CFileFind() = default;
CFileFind::~CFileFind() = default;

// A held folder cannot be swapped while it is listed, so its pattern names it still.
bool CFileFind::FindFile(const std::string& pattern, const Folder*) {
    Close();
    if (pattern.empty() || pattern.size() >= kMaxPatternLength) return false;

    auto listing = std::make_unique<Listing>();
    listing->search = ::FindFirstFileW(Widen(pattern, CP_ACP).c_str(), &listing->next);
    if (listing->search == INVALID_HANDLE_VALUE) return false;
    listing->hasNext = true;

    char absolute[MAX_PATH];
    const DWORD length = ::GetFullPathNameA(pattern.c_str(), MAX_PATH, absolute, nullptr);
    if (length == 0 || length >= MAX_PATH) return false;
    m_listing = std::move(listing);
    // Ending in a separator, for the entries' names to follow.
    m_folder = Join(Parent(std::string_view(absolute, length)), "");
    return true;
}

bool CFileFind::FindNextEntry() {
    if (!m_listing || !m_listing->hasNext) return false;
    const WIN32_FIND_DATAW& found = m_listing->next;
    m_currentName = Narrow(found.cFileName, CP_ACP, &m_current.nameSpelled);
    m_current.realPath.clear();
    if (!m_current.nameSpelled)
        m_current.realPath = Narrow(Widen(m_folder, CP_ACP) + found.cFileName, CP_UTF8);
    m_current.facts.attributes = found.dwFileAttributes;
    m_current.isDirectory = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    m_current.isLink = found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    m_current.isOtherType = false;
    m_current.size = Combine(found.nFileSizeHigh, found.nFileSizeLow);
    m_current.facts.creationTime =
        Combine(found.ftCreationTime.dwHighDateTime, found.ftCreationTime.dwLowDateTime);
    m_listing->hasNext = ::FindNextFileW(m_listing->search, &m_listing->next) != FALSE;
    m_failed = !m_listing->hasNext && ::GetLastError() != ERROR_NO_MORE_FILES;
    return m_listing->hasNext;
}

void CFileFind::Close() {
    m_listing.reset();
    m_failed = false;
}

}  // namespace vostrane::fs
