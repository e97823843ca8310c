// Win32 side of the file-system seam: narrow ("A") paths in the ANSI code page. Folders are
// listed by their real (wide) names and each name is spelled in the code page here, so that an
// entry without an exact spelling is known as such instead of being mistaken for another file
// or for one that is gone.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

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

std::wstring Widen(const std::string& narrow) {
    const int length = ::MultiByteToWideChar(CP_ACP, 0, narrow.data(),
                                             static_cast<int>(narrow.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), &wide[0],
                          length);
    return wide;
}

// The name in the code page; `exact` is false when some character has no spelling there, and
// no best-fit look-alike is put in its place.
std::string Narrow(const wchar_t* wide, bool& exact) {
    char buffer[MAX_PATH * 2];
    BOOL usedDefault = FALSE;
    const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, buffer,
                                             sizeof buffer, nullptr, &usedDefault);
    exact = length > 0 && !usedDefault;
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length - 1)) : std::string();
}

std::string Utf8(const std::wstring& wide) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], length,
                          nullptr, nullptr);
    return utf8;
}

std::uint64_t Combine(DWORD high, DWORD low) {
    return static_cast<std::uint64_t>(high) << 32 | low;
}

// True when every entry of the file's access list comes from its folder: a copy made in the
// same folder inherits the same list, and nothing needs carrying over. An empty list is the
// file's own: the copy would otherwise inherit entries that grant what the original did not.
bool AccessListIsInherited(PSECURITY_DESCRIPTOR descriptor, PACL list) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!::GetSecurityDescriptorControl(descriptor, &control, &revision) ||
        (control & SE_DACL_PROTECTED) || !list || list->AceCount == 0)
        return false;
    for (DWORD i = 0; i < list->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (!::GetAce(list, i, reinterpret_cast<void**>(&ace)) || !(ace->AceFlags & INHERITED_ACE))
            return false;
    }
    return true;
}

// Others may read and write in the folder, but not rename, move or remove it while it is held:
// so its path keeps naming this folder, and everything below it is reached by that path.
constexpr DWORD kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

OpenStatus OpenStatusOfError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? OpenStatus::Gone
                                                                          : OpenStatus::Unreadable;
}

// The folder's path as the system resolves it, links and junctions followed, in upper case.
bool ResolvedPath(std::intptr_t handle, std::wstring& path) {
    wchar_t buffer[MAX_PATH * 2];
    const DWORD length =
        ::GetFinalPathNameByHandleW(AsHandle(handle), buffer, MAX_PATH * 2, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= MAX_PATH * 2) return false;
    path.assign(buffer, length);
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    ::CharUpperBuffW(&path[0], static_cast<DWORD>(path.size()));
    return true;
}

}  // namespace

OpenStatus Folder::Open(const std::string& path) {
    Close();
    HANDLE handle = ::CreateFileA(path.c_str(), FILE_LIST_DIRECTORY, kFolderSharing, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return OpenStatusOfError(::GetLastError());
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle, &information)) {
        ::CloseHandle(handle);
        return OpenStatus::Unreadable;
    }
    if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(handle);
        return OpenStatus::NotAFile;
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
    m_path = path;
    m_id.volume = information.dwVolumeSerialNumber;
    m_id.index = Combine(information.nFileIndexHigh, information.nFileIndexLow);
    return OpenStatus::Opened;
}

OpenStatus Folder::OpenParentOf(const std::string& filePath) {
    const std::size_t cut = LastSeparator(filePath);
    if (cut == std::string::npos) return Open(".");
    // "C:\a.url" lies in "C:\", not in "C:", which names the drive's current folder.
    return Open(filePath.substr(0, cut == 0 || filePath[cut - 1] == ':' ? cut + 1 : cut));
}

OpenStatus Folder::OpenEntry(const Folder&, const std::string& path, bool followLink) {
    Close();
    // The check is made on the handle, not on the listing: an entry swapped for a junction since
    // it was listed is still caught.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = ::CreateFileA(path.c_str(), FILE_LIST_DIRECTORY, kFolderSharing, nullptr,
                                  OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return OpenStatusOfError(::GetLastError());
    BY_HANDLE_FILE_INFORMATION information;
    OpenStatus status = OpenStatus::Opened;
    if (!::GetFileInformationByHandle(handle, &information))
        status = OpenStatus::Unreadable;
    else if (!followLink && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        status = OpenStatus::Link;
    else if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        status = OpenStatus::NotAFile;
    if (status != OpenStatus::Opened) {
        ::CloseHandle(handle);
        return status;
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
    m_path = path;
    m_id.volume = information.dwVolumeSerialNumber;
    m_id.index = Combine(information.nFileIndexHigh, information.nFileIndexLow);
    return OpenStatus::Opened;
}

void Folder::Close() {
    if (m_handle == -1) return;
    ::CloseHandle(AsHandle(m_handle));
    m_handle = -1;
}

bool Folder::LiesWithin(const Folder& root) const {
    if (m_id == root.m_id) return true;
    std::wstring inside, top;
    if (!ResolvedPath(m_handle, inside) || !ResolvedPath(root.m_handle, top)) return false;
    return inside.size() > top.size() && inside.compare(0, top.size(), top) == 0 &&
           (inside[top.size()] == L'\\' || inside[top.size()] == L'/');
}

bool EntryExists(const std::string& path) {
    if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    return OpenStatusOfError(::GetLastError()) != OpenStatus::Gone;
}

OpenStatus InputFile::Open(const Folder&, const std::string& path, const ListedEntry* listed) {
    Close();
    if (listed && (listed->isLink || listed->isDirectory || listed->isOtherType)) {
        // Not opened; but one gone since it was listed lost nothing and is no failure.
        if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
            ::GetLastError() == ERROR_FILE_NOT_FOUND)
            return OpenStatus::Gone;
        return listed->isLink ? OpenStatus::Link : OpenStatus::NotAFile;
    }
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | READ_CONTROL,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return OpenStatusOfError(::GetLastError());
    m_handle = reinterpret_cast<std::intptr_t>(file);
    // Windows keeps pipes out of folders, but Wine lists a host's FIFO as an empty plain file
    // and opens it without waiting: reading it would pass for reading an empty shortcut.
    if ((!listed || listed->size == 0) && ::GetFileType(file) != FILE_TYPE_DISK) {
        Close();
        return OpenStatus::NotAFile;
    }
    if (listed) {
        m_size = listed->size;
        m_mode = listed->attributes;
        m_creationTime = listed->creationTime;
        return OpenStatus::Opened;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(file, &information)) {
        Close();
        return OpenStatus::Unreadable;
    }
    const DWORD attributes = information.dwFileAttributes;
    if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        Close();
        return attributes & FILE_ATTRIBUTE_REPARSE_POINT ? OpenStatus::Link : OpenStatus::NotAFile;
    }
    m_size = Combine(information.nFileSizeHigh, information.nFileSizeLow);
    m_mode = attributes;
    m_creationTime = Combine(information.ftCreationTime.dwHighDateTime,
                             information.ftCreationTime.dwLowDateTime);
    return OpenStatus::Opened;
}

bool InputFile::Read(char* buffer, std::size_t capacity, std::size_t& got) {
    DWORD read = 0;
    const DWORD asked =
        capacity > kLargestTransfer ? kLargestTransfer : static_cast<DWORD>(capacity);
    const bool ok = ::ReadFile(AsHandle(m_handle), buffer, asked, &read, nullptr);
    got = ok ? read : 0;
    return ok;
}

bool InputFile::Rewind() {
    LARGE_INTEGER start{};
    return ::SetFilePointerEx(AsHandle(m_handle), start, nullptr, FILE_BEGIN);
}

void InputFile::Close() {
    if (m_handle == -1) return;
    ::CloseHandle(AsHandle(m_handle));
    m_handle = -1;
}

// Windows refuses to move a file over a read-only one, but not every implementation of the API
// does (Wine replaces it): refuse first, so a read-only shortcut stays as it is.
FileReplacement::Refusal FileReplacement::RefusalFor(const InputFile& original) {
    return original.m_mode & FILE_ATTRIBUTE_READONLY ? Refusal::ReadOnly : Refusal::None;
}

FileReplacement::Refusal FileReplacement::Begin(const InputFile& original, const Folder& folder,
                                                const std::string& path,
                                                const std::string& temporaryPath) {
    Abandon();
    m_folder = folder.m_handle;
    const Refusal refusal = RefusalFor(original);
    if (refusal != Refusal::None) return refusal;
    const DWORD attributes = original.m_mode;
    m_path = path;
    m_temporaryPath = temporaryPath;
    m_creationTime = original.m_creationTime;

    const DWORD kept = attributes & kKeptAttributes;
    auto create = [&] {
        return ::CreateFileA(temporaryPath.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC, 0, nullptr,
                             CREATE_NEW, kept ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE copy = create();
    // A leftover of an interrupted run: removed, never written through.
    if (copy == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS &&
        ::DeleteFileA(temporaryPath.c_str()))
        copy = create();
    if (copy == INVALID_HANDLE_VALUE) return Refusal::CannotCreate;
    m_handle = reinterpret_cast<std::intptr_t>(copy);
    m_copyNamed = true;
    // Until Commit, closing the copy deletes it, and so does the end of a process killed
    // meanwhile. A file system that cannot do this still gets its copy.
    FILE_DISPOSITION_INFO vanish{TRUE};
    m_vanishesOnClose =
        ::SetFileInformationByHandle(copy, FileDispositionInfo, &vanish, sizeof vanish) != FALSE;

    // An access list set on the file itself goes with it; an inherited one comes anew. Asked
    // of the kernel object directly: the higher-level call costs several times more under Wine.
    alignas(void*) char onStack[512];
    std::vector<char> onHeap;
    auto descriptor = static_cast<PSECURITY_DESCRIPTOR>(onStack);
    DWORD needed = 0;
    bool known = ::GetKernelObjectSecurity(AsHandle(original.m_handle), DACL_SECURITY_INFORMATION,
                                           descriptor, sizeof onStack, &needed) != FALSE;
    if (!known && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        onHeap.resize(needed);
        descriptor = onHeap.data();
        known = ::GetKernelObjectSecurity(AsHandle(original.m_handle), DACL_SECURITY_INFORMATION,
                                          descriptor, needed, &needed) != FALSE;
    }
    BOOL present = FALSE, defaulted = FALSE;
    PACL accessList = nullptr;
    if (known && ::GetSecurityDescriptorDacl(descriptor, &present, &accessList, &defaulted) &&
        !AccessListIsInherited(descriptor, present ? accessList : nullptr))
        ::SetKernelObjectSecurity(copy, DACL_SECURITY_INFORMATION, descriptor);
    return Refusal::None;
}

bool FileReplacement::Write(std::string_view bytes) {
    if (m_handle == -1) return false;
    while (!bytes.empty()) {
        const DWORD chunk =
            bytes.size() > kLargestTransfer ? kLargestTransfer : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(AsHandle(m_handle), bytes.data(), chunk, &written, nullptr) ||
            written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

bool FileReplacement::Commit() {
    if (m_handle == -1) return false;
    HANDLE copy = AsHandle(m_handle);
    if (m_creationTime != 0) {
        const FILETIME created{static_cast<DWORD>(m_creationTime),
                               static_cast<DWORD>(m_creationTime >> 32)};
        ::SetFileTime(copy, &created, nullptr, nullptr);
    }
    if (m_vanishesOnClose) {
        FILE_DISPOSITION_INFO keep{FALSE};
        if (!::SetFileInformationByHandle(copy, FileDispositionInfo, &keep, sizeof keep))
            return false;
        m_vanishesOnClose = false;
    }
    // Moved by its handle: no second look-up of the copy by name, which under Wine costs more
    // than the rest of the replacement.
    const std::wstring target = Widen(m_path);
    const DWORD nameBytes = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::string buffer(sizeof(FILE_RENAME_INFO) + nameBytes, '\0');
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(&buffer[0]);
    rename->ReplaceIfExists = TRUE;
    rename->FileNameLength = nameBytes;
    std::memcpy(rename->FileName, target.data(), nameBytes);
    if (!::SetFileInformationByHandle(copy, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size())))
        return false;
    m_copyNamed = false;
    m_handle = -1;
    return ::CloseHandle(copy) != FALSE;
}

void FileReplacement::Abandon() {
    if (m_handle != -1) ::CloseHandle(AsHandle(m_handle));
    m_handle = -1;
    if (m_copyNamed && !m_vanishesOnClose) ::DeleteFileA(m_temporaryPath.c_str());
    m_copyNamed = false;
    m_vanishesOnClose = false;
}

FolderLock::FolderLock(const Folder& folder) {
    // One name for every path that reaches the folder: its identity. The session's namespace:
    // a logon script and the window run in the user's session, and no other user can hold the
    // name to stall them.
    char name[80];
    std::snprintf(name, sizeof name, "Local\\Vostrane.Folder.%llx.%llx",
                  static_cast<unsigned long long>(folder.Id().volume),
                  static_cast<unsigned long long>(folder.Id().index));
    HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name);
    if (!mutex) return;
    const DWORD waited = ::WaitForSingleObject(mutex, INFINITE);
    // An owner that ended without releasing it leaves the tree as whole as any batch does.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        ::CloseHandle(mutex);
        return;
    }
    m_handle = reinterpret_cast<std::intptr_t>(mutex);
}

FolderLock::~FolderLock() {
    if (m_handle == -1) return;
    ::ReleaseMutex(AsHandle(m_handle));
    ::CloseHandle(AsHandle(m_handle));
}

bool FindFavoritesFolder(std::string& folder) {
    folder.clear();
    IMalloc* allocator = nullptr;
    if (FAILED(::SHGetMalloc(&allocator))) return false;
    LPITEMIDLIST idList = nullptr;
    if (SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, CSIDL_FAVORITES, &idList))) {
        char path[MAX_PATH] = {};
        if (::SHGetPathFromIDListA(idList, path)) folder = path;
        allocator->Free(idList);
    }
    allocator->Release();
    return !folder.empty();
}

struct CFileFind::Listing {
    HANDLE search = INVALID_HANDLE_VALUE;
    std::string folder;  // the pattern's absolute folder part, ending in a separator
    WIN32_FIND_DATAW next{};
    bool hasNext = false;
    std::string currentName;
    ListedEntry current;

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
    listing->search = ::FindFirstFileW(Widen(pattern).c_str(), &listing->next);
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
    const WIN32_FIND_DATAW& found = m_listing->next;
    ListedEntry& entry = m_listing->current;
    m_listing->currentName = Narrow(found.cFileName, entry.nameSpelled);
    entry.realPath.clear();
    if (!entry.nameSpelled) entry.realPath = Utf8(Widen(m_listing->folder)) + Utf8(found.cFileName);
    entry.attributes = found.dwFileAttributes;
    entry.isDirectory = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    entry.isLink = found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    entry.isOtherType = false;
    entry.size = Combine(found.nFileSizeHigh, found.nFileSizeLow);
    entry.creationTime =
        Combine(found.ftCreationTime.dwHighDateTime, found.ftCreationTime.dwLowDateTime);
    m_listing->hasNext = ::FindNextFileW(m_listing->search, &m_listing->next) != FALSE;
    return m_listing->hasNext;
}

bool CFileFind::IsDots() const {
    if (!IsDirectory()) return false;
    const std::string& name = m_listing->currentName;
    return name == "." || name == "..";
}

bool CFileFind::IsDirectory() const { return m_listing && m_listing->current.isDirectory; }

const ListedEntry& CFileFind::Entry() const { return m_listing->current; }

std::string CFileFind::GetFilePath() const {
    return m_listing ? m_listing->folder + m_listing->currentName : std::string();
}

void CFileFind::Close() { m_listing.reset(); }

}  // namespace vostrane::fs
