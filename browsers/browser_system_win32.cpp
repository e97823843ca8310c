// Win32 side of what the bookmark stores need of the system: UTF-8 paths, through the wide calls.
#include <windows.h>
#include <shlobj.h>

#include <string_view>

#include "browser_system.h"
#include "vostrane/os/path.h"
#include "vostrane/os/folder_listing.h"
#include "vostrane/os/system_path.h"

namespace vostrane::browsers::system {

using fs::Join;
using fs::SystemPath;

const std::int64_t kTicksPerSecond = 10000000;

std::string ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, &path[0], DWORD(path.size()));
        if (length == 0) return {};
        if (length < path.size()) return fs::FromSystem(std::wstring_view(path.data(), length));
        if (path.size() >= fs::kLongestSystemPath) return {};
        path.resize(path.size() * 2);
    }
}

namespace {

// Whether another process holds `file` open so that it cannot be opened for `access`: one that
// is not there is held by no one.
bool HeldByAnother(const std::string& file, DWORD access) {
    HANDLE handle = ::CreateFileW(SystemPath(file).c_str(), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        return false;
    }
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// A folder of the shell's, in UTF-8; empty when it has none.
std::string ShellFolder(int folder) {
    wchar_t path[MAX_PATH];
    if (::SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
    return fs::FromSystem(path);
}

}  // namespace

bool ChromiumHoldsUserData(const std::string& userDataFolder) {
    // The browser holds the file open for writing, shared for reading only, until it ends.
    return HeldByAnother(Join(userDataFolder, "lockfile"), GENERIC_WRITE);
}

bool FirefoxHoldsProfile(const std::string& profileFolder) {
    // Firefox holds the file open, shared with no one, until it ends, and then deletes it.
    return HeldByAnother(Join(profileFolder, "parent.lock"), GENERIC_READ);
}

PrivateFolder::~PrivateFolder() {
    if (m_path.empty()) return;
    for (const std::string& name : m_names) ::DeleteFileW(SystemPath(Join(m_path, name)).c_str());
    ::RemoveDirectoryW(SystemPath(m_path).c_str());
}

bool PrivateFolder::Make() {
    // The current user's own temporary folder, whose access list lets no one else in.
    wchar_t temporary[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temporary);
    if (length == 0 || length > MAX_PATH) return false;
    const std::string folder = fs::FromSystem(std::wstring_view(temporary, length));
    for (int attempt = 0; attempt < 100; ++attempt) {
        LARGE_INTEGER now;
        ::QueryPerformanceCounter(&now);
        const std::string path =
            Join(folder, "vostrane-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(now.QuadPart % 1000000007));
        if (::CreateDirectoryW(SystemPath(path).c_str(), nullptr)) {
            m_path = path;
            return true;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

bool PrivateFolder::CopyIn(const std::string& from, const std::string& name) {
    m_names.push_back(name);
    return ::CopyFileW(SystemPath(from).c_str(), SystemPath(Join(m_path, name)).c_str(), TRUE) !=
           FALSE;
}

bool LastWritten(const std::string& path, std::int64_t& ticks) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data))
        return false;
    ticks = std::int64_t(data.ftLastWriteTime.dwHighDateTime) << 32 |
            data.ftLastWriteTime.dwLowDateTime;
    return true;
}

bool MoveReplacing(const std::string& from, const std::string& to) {
    return ::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING) != FALSE;
}

std::vector<std::string> ChromiumUserDataPlaces() {
    const std::string localAppData = ShellFolder(CSIDL_LOCAL_APPDATA);
    if (localAppData.empty()) return {};
    std::vector<std::string> places;
    for (const char* browser : {"Microsoft\\Edge", "Microsoft\\Edge Beta", "Microsoft\\Edge Dev",
                                "Microsoft\\Edge SxS", "Google\\Chrome", "Google\\Chrome Beta",
                                "Google\\Chrome Dev", "Google\\Chrome SxS", "Chromium"})
        places.push_back(Join(Join(localAppData, browser), "User Data"));
    return places;
}

std::vector<std::string> FirefoxDataPlaces() {
    std::vector<std::string> places;
    if (const std::string appData = ShellFolder(CSIDL_APPDATA); !appData.empty())
        places.push_back(Join(Join(appData, "Mozilla"), "Firefox"));
    // The Microsoft Store build keeps its roaming data in its package's folder.
    const std::string localAppData = ShellFolder(CSIDL_LOCAL_APPDATA);
    if (localAppData.empty()) return places;
    const std::string packages = Join(localAppData, "Packages");
    constexpr std::string_view kPackage = "Mozilla.Firefox_";
    fs::Folder packagesFolder;
    if (packagesFolder.Open(packages) != fs::OpenStatus::Opened) return places;
    fs::FolderListing listing(packagesFolder);
    while (listing.Next())
        if (listing.Entry().isDirectory &&
            listing.Name().compare(0, kPackage.size(), kPackage) == 0)
            places.push_back(
                Join(Join(packages, listing.Name()), "LocalCache\\Roaming\\Mozilla\\Firefox"));
    return places;
}

}  // namespace vostrane::browsers::system
