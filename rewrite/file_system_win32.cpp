// Win32 side of the file-system seam: narrow ("A") calls, paths in the ANSI code page.
#include <windows.h>

#include <string>

#include "file_system.h"

namespace vostrane::fs {

const char kAllEntriesPattern[] = "\\*.*";

namespace {

// Attributes a rewritten copy takes over from the file it replaces. Read-only is not among
// them: a read-only shortcut is not replaced at all.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// ReadFile and WriteFile take at most this many bytes at a time.
constexpr DWORD kLargestTransfer = 0x40000000u;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Index of the last '\' or '/', stepping over double-byte characters so that a trail byte of
// 0x5C is never taken for a separator; npos when there is none.
std::size_t LastSeparator(const std::string& path) {
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (::IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (IsSeparator(path[i])) last = i;
    }
    return last;
}

}  // namespace

bool InputFile::Open(const std::string& path) {
    Close();
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    m_handle = reinterpret_cast<std::intptr_t>(file);
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(file, &information)) {
        Close();
        return false;
    }
    m_size = static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    m_attributes = information.dwFileAttributes;
    return true;
}

bool InputFile::Read(char* buffer, std::size_t capacity, std::size_t& got) {
    DWORD read = 0;
    const DWORD asked = capacity > kLargestTransfer ? kLargestTransfer : static_cast<DWORD>(capacity);
    const bool ok = ::ReadFile(reinterpret_cast<HANDLE>(m_handle), buffer, asked, &read, nullptr);
    got = ok ? read : 0;
    return ok;
}

bool InputFile::Rewind() {
    LARGE_INTEGER start{};
    return ::SetFilePointerEx(reinterpret_cast<HANDLE>(m_handle), start, nullptr, FILE_BEGIN);
}

void InputFile::Close() {
    if (m_handle == -1) return;
    ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = -1;
}

bool FileReplacement::Begin(const InputFile& original, const std::string& path,
                            const std::string& temporaryPath) {
    Abandon();
    const DWORD attributes = original.Attributes();
    // Windows refuses to move a file over a read-only one, but not every implementation of
    // the API does (Wine replaces it): ask first, so a read-only shortcut stays as it is.
    if (attributes & FILE_ATTRIBUTE_READONLY) return false;
    if (!::DeleteFileA(temporaryPath.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
        return false;
    m_path = path;
    m_temporaryPath = temporaryPath;
    m_keptAttributes = attributes & kKeptAttributes;

    HANDLE copy = ::CreateFileA(temporaryPath.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                CREATE_NEW,
                                m_keptAttributes ? m_keptAttributes : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (copy == INVALID_HANDLE_VALUE) return false;
    m_handle = reinterpret_cast<std::intptr_t>(copy);
    m_copyNamed = true;
    // Until Commit, closing the copy deletes it, and so does the end of a process killed
    // meanwhile. A file system that cannot do this still gets its copy.
    FILE_DISPOSITION_INFO vanish{TRUE};
    m_vanishesOnClose =
        ::SetFileInformationByHandle(copy, FileDispositionInfo, &vanish, sizeof vanish) != FALSE;
    return true;
}

bool FileReplacement::Write(std::string_view bytes) {
    if (m_handle == -1) return false;
    while (!bytes.empty()) {
        const DWORD chunk =
            bytes.size() > kLargestTransfer ? kLargestTransfer : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(reinterpret_cast<HANDLE>(m_handle), bytes.data(), chunk, &written,
                         nullptr) ||
            written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

bool FileReplacement::Commit() {
    if (m_handle == -1) return false;
    HANDLE copy = reinterpret_cast<HANDLE>(m_handle);
    if (m_vanishesOnClose) {
        FILE_DISPOSITION_INFO keep{FALSE};
        if (!::SetFileInformationByHandle(copy, FileDispositionInfo, &keep, sizeof keep))
            return false;
        m_vanishesOnClose = false;
    }
    m_handle = -1;
    if (!::CloseHandle(copy) ||
        !::MoveFileExA(m_temporaryPath.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING))
        return false;
    m_copyNamed = false;
    return true;
}

void FileReplacement::Abandon() {
    if (m_handle != -1) ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = -1;
    if (m_copyNamed && !m_vanishesOnClose) ::DeleteFileA(m_temporaryPath.c_str());
    m_copyNamed = false;
    m_vanishesOnClose = false;
}

bool EntryExists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct CFileFind::Listing {
    HANDLE search = INVALID_HANDLE_VALUE;
    std::string folder;  // the pattern's absolute folder part, ending in a separator
    WIN32_FIND_DATAA next{};
    bool hasNext = false;
    WIN32_FIND_DATAA current{};

    ~Listing() {
        if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
    }
};

CFileFind::CFileFind() = default;
CFileFind::~CFileFind() = default;

bool CFileFind::FindFile(const std::string& pattern) {
    Close();
    if (pattern.empty() || pattern.size() >= kMaxPatternLength) return false;

    auto listing = std::make_unique<Listing>();
    listing->search = ::FindFirstFileA(pattern.c_str(), &listing->next);
    if (listing->search == INVALID_HANDLE_VALUE) return false;
    listing->hasNext = true;

    char absolute[MAX_PATH];
    const DWORD length = ::GetFullPathNameA(pattern.c_str(), MAX_PATH, absolute, nullptr);
    if (length == 0 || length >= MAX_PATH) return false;
    std::string folder(absolute, length);
    const std::size_t cut = LastSeparator(folder);
    folder.erase(cut == std::string::npos ? 0 : cut);
    // The last byte may be the trail byte 0x5C of a double-byte character: ask the scanner.
    if (folder.empty() || LastSeparator(folder) != folder.size() - 1) folder += '\\';
    listing->folder = std::move(folder);

    m_listing = std::move(listing);
    return true;
}

bool CFileFind::FindNextEntry() {
    if (!m_listing || !m_listing->hasNext) return false;
    m_listing->current = m_listing->next;
    m_listing->hasNext = ::FindNextFileA(m_listing->search, &m_listing->next) != FALSE;
    return m_listing->hasNext;
}

bool CFileFind::IsDots() const {
    if (!IsDirectory()) return false;
    const char* name = m_listing->current.cFileName;
    return (name[0] == '.' && name[1] == '\0') ||
           (name[0] == '.' && name[1] == '.' && name[2] == '\0');
}

bool CFileFind::IsDirectory() const {
    return m_listing && (m_listing->current.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string CFileFind::GetFilePath() const {
    return m_listing ? m_listing->folder + m_listing->current.cFileName : std::string();
}

void CFileFind::Close() { m_listing.reset(); }

}  // namespace vostrane::fs
