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

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }
    bool Close() {
        if (!IsOpen()) return true;
        const bool closed = ::CloseHandle(m_handle) != FALSE;
        m_handle = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE m_handle;
};

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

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

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    FileHandle file(::CreateFileA(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.IsOpen()) return false;
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file.Get(), &size)) return false;
    // One read for the size the file had when opened; a file that grows meanwhile is read on.
    bytes.resize(static_cast<std::size_t>(size.QuadPart) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
        const std::size_t room = bytes.size() - filled;
        DWORD got = 0;
        if (!::ReadFile(file.Get(), &bytes[filled],
                        room > 0x40000000u ? 0x40000000u : static_cast<DWORD>(room), &got, nullptr))
            return false;
        if (got == 0) break;
        filled += got;
    }
    bytes.resize(filled);
    return true;
}

bool ReplaceFileContents(const std::string& path, const std::string& temporaryPath,
                         std::string_view bytes) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    // Windows refuses to move a file over a read-only one, but not every implementation of
    // the API does (Wine replaces it): ask first, so a read-only shortcut stays as it is.
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return false;
    if (!::DeleteFileA(temporaryPath.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
        return false;

    const DWORD kept = attributes & kKeptAttributes;
    FileHandle copy(::CreateFileA(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  kept ? kept : FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!copy.IsOpen()) return false;
    bool written = WriteAll(copy.Get(), bytes);
    written = copy.Close() && written;
    if (written &&
        ::MoveFileExA(temporaryPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    ::DeleteFileA(temporaryPath.c_str());
    return false;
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
