#include "vostrane/os/folder.h"

#include "vostrane/os/path.h"
#include "vostrane/os/folder_listing.h"
#include "vostrane/os/system_path.h"
#include "win32_handles.h"

namespace vostrane::fs {

namespace {

// Others may read and write in the folder, but not rename, move or remove it while it is held:
// so its path keeps naming this folder, and everything below it is reached by that path.
constexpr DWORD kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The folder's path as the system resolves it, links and junctions followed, in upper case.
bool ResolvedPath(std::intptr_t handle, std::wstring& path) {
    const DWORD needed =
        ::GetFinalPathNameByHandleW(AsHandle(handle), nullptr, 0, FILE_NAME_NORMALIZED);
    if (needed == 0) return false;
    path.assign(needed, L'\0');
    const DWORD length =
        ::GetFinalPathNameByHandleW(AsHandle(handle), &path[0], needed, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= needed) return false;
    path.resize(length);
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    ::CharUpperBuffW(&path[0], static_cast<DWORD>(path.size()));
    return true;
}

}  // namespace

OpenStatus Folder::Open(const std::string& path) {
    Close();
    HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), FILE_LIST_DIRECTORY, kFolderSharing,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
    m_id = IdOf(information);
    return OpenStatus::Opened;
}

OpenStatus Folder::OpenNamed(const std::string& path, bool followLink) {
    if (followLink) return Open(path);
    std::string named = path;
    while (EndsWithSeparator(named)) named.pop_back();
    // A root ("C:\", "\\server\share\") is no link, and "C:" names the drive's current
    // folder.
    if (named.empty() || named.back() == ':') return Open(path);
    // The listing's word first, as the walk takes it for the entries it lists: Wine lists a
    // host's symbolic link as a reparse point but opens it as its target whatever the flags.
    std::string name;
    ListedEntry listed;
    if (DescribeEntry(named, name, listed) && listed.isLink) return OpenStatus::Link;
    // The handle's word then, which no swap since the listing escapes.
    const Folder noParent;  // OpenEntry reaches an entry by its path here
    return OpenEntry(noParent, named, false);
}

OpenStatus Folder::OpenEntry(const Folder&, const std::string& path, bool followLink) {
    Close();
    // The check is made on the handle, not on the listing: an entry swapped for a junction since
    // it was listed is still caught.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), FILE_LIST_DIRECTORY, kFolderSharing,
                                  nullptr, OPEN_EXISTING, flags, nullptr);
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
    m_id = IdOf(information);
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
    if (!ResolvedPath(m_handle, inside) || !ResolvedPath(root.Handle(), top)) return false;
    return inside.size() > top.size() && inside.compare(0, top.size(), top) == 0 &&
           (inside[top.size()] == L'\\' || inside[top.size()] == L'/');
}

std::string Folder::PathForLibraries() const { return m_path; }

bool EntryExists(const std::string& path) {
    if (::GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    return OpenStatusOfError(::GetLastError()) != OpenStatus::Gone;
}

}  // namespace vostrane::fs
