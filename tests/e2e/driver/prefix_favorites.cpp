// The Favorites folder on disk and the shell's look-up of it.
#include <shlobj.h>

#include <string>

#include "e2e_driver.h"

namespace e2e {

namespace {

const wchar_t kShellFoldersKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const wchar_t kFavoritesValue[] = L"Favorites";

std::wstring LastErrorText(const std::wstring& what) {
    return what + L" (error " + std::to_wstring(::GetLastError()) + L")";
}

[[noreturn]] void Fail(const std::wstring& what) { throw DriverError(Utf8(LastErrorText(what))); }

// A listing of one folder's entries, "." and ".." left out.
class FolderListing {
public:
    explicit FolderListing(const std::wstring& folder)
        : m_search(::FindFirstFileW((folder + L"\\*").c_str(), &m_entry)) {}
    ~FolderListing() {
        if (m_search != INVALID_HANDLE_VALUE) ::FindClose(m_search);
    }
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // Makes the next entry current; false when there is none.
    bool Next() {
        while (m_search != INVALID_HANDLE_VALUE) {
            if (m_started && !::FindNextFileW(m_search, &m_entry)) return false;
            m_started = true;
            const std::wstring name = m_entry.cFileName;
            if (name != L"." && name != L"..") return true;
        }
        return false;
    }
    std::wstring Name() const { return m_entry.cFileName; }
    bool IsFolder() const { return m_entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY; }

private:
    WIN32_FIND_DATAW m_entry{};
    HANDLE m_search;
    bool m_started = false;
};

// Deletes everything inside `folder`, read-only entries included, and keeps the folder.
void EmptyFolder(const std::wstring& folder) {
    FolderListing listing(folder);
    while (listing.Next()) {
        const std::wstring path = folder + L"\\" + listing.Name();
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (listing.IsFolder()) {
            EmptyFolder(path);
            if (!::RemoveDirectoryW(path.c_str())) Fail(L"cannot remove " + path);
        } else if (!::DeleteFileW(path.c_str())) {
            Fail(L"cannot delete " + path);
        }
    }
}

// Creates the missing folders of `full` below the Favorites folder, the last component too
// when `includeLast` is set.
void CreateFolders(const std::wstring& full, bool includeLast) {
    std::size_t separator = FavoritesFolder().size();
    while ((separator = full.find(L'\\', separator + 1)) != std::wstring::npos)
        ::CreateDirectoryW(full.substr(0, separator).c_str(), nullptr);
    if (includeLast && !::CreateDirectoryW(full.c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS)
        Fail(L"cannot create " + full);
}

void CollectContents(const std::wstring& folder, const std::string& relative,
                     TreeContents& contents, const PrefixFavorites& tree) {
    FolderListing listing(folder);
    while (listing.Next()) {
        const std::string path = relative + Utf8(listing.Name());
        if (listing.IsFolder()) {
            contents[path + "\\"];
            CollectContents(folder + L"\\" + listing.Name(), path + "\\", contents, tree);
        } else {
            contents[path] = tree.Read(path);
        }
    }
}

}  // namespace

const std::wstring& FavoritesFolder() {
    static const std::wstring folder = [] {
        wchar_t path[MAX_PATH] = L"";
        if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_FAVORITES | CSIDL_FLAG_CREATE, nullptr,
                                      SHGFP_TYPE_CURRENT, path)))
            throw DriverError("the shell does not know the Favorites folder");
        return std::wstring(path);
    }();
    return folder;
}

PrefixFavorites::PrefixFavorites() {
    if (!RunningUnderWine())
        throw DriverError("refusing to empty the Favorites folder outside a Wine prefix");
    EmptyFolder(FavoritesFolder());
}

PrefixFavorites::~PrefixFavorites() {
    try {
        EmptyFolder(FavoritesFolder());
    } catch (const DriverError&) {
        // The next fixture empties the folder again and reports what is stuck.
    }
}

std::wstring PrefixFavorites::FullPath(const std::string& path) const {
    std::wstring full = FavoritesFolder() + L"\\" + Wide(path);
    for (wchar_t& c : full)
        if (c == L'/') c = L'\\';
    return full;
}

void PrefixFavorites::MakeFolder(const std::string& path) { CreateFolders(FullPath(path), true); }

void PrefixFavorites::Write(const std::string& path, const std::string& bytes) {
    const std::wstring full = FullPath(path);
    CreateFolders(full, false);
    HANDLE file = ::CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail(L"cannot create " + full);
    DWORD written = 0;
    const BOOL ok =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    if (!ok || written != bytes.size()) Fail(L"cannot write " + full);
}

std::string PrefixFavorites::Read(const std::string& path) const {
    const std::wstring full = FullPath(path);
    HANDLE file = ::CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail(L"cannot open " + full);
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

bool PrefixFavorites::Exists(const std::string& path) const {
    return ::GetFileAttributesW(FullPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void PrefixFavorites::SetReadOnly(const std::string& path, bool readOnly) {
    const std::wstring full = FullPath(path);
    if (!::SetFileAttributesW(full.c_str(),
                              readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL))
        Fail(L"cannot change the attributes of " + full);
}

bool PrefixFavorites::IsReadOnly(const std::string& path) const {
    const DWORD attributes = ::GetFileAttributesW(FullPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

TreeContents PrefixFavorites::Contents() const {
    TreeContents contents;
    CollectContents(FavoritesFolder(), "", contents, *this);
    return contents;
}

FavoritesLookupBreak::FavoritesLookupBreak() {
    FavoritesFolder();  // known before it can no longer be looked up
    // A drive letter that Wine has not mapped: the folder cannot exist nor be created.
    for (wchar_t drive = L'Q'; drive <= L'Y' && m_target.empty(); ++drive) {
        const std::wstring root = std::wstring(1, drive) + L":\\";
        if (::GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR)
            m_target = root + L"Vostrane\\Favorites";
    }
    if (m_target.empty()) throw DriverError("every drive letter from Q: to Y: is in use");

    HKEY key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                        &key) != ERROR_SUCCESS)
        throw DriverError("cannot open the user's shell folders in the registry");
    wchar_t saved[MAX_PATH * 2] = L"";
    DWORD size = sizeof saved - sizeof(wchar_t);
    m_hadValue = ::RegQueryValueExW(key, kFavoritesValue, nullptr, &m_savedType,
                                    reinterpret_cast<BYTE*>(saved), &size) == ERROR_SUCCESS;
    m_savedValue = saved;
    const LONG set = ::RegSetValueExW(key, kFavoritesValue, 0, REG_EXPAND_SZ,
                                      reinterpret_cast<const BYTE*>(m_target.c_str()),
                                      static_cast<DWORD>((m_target.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    if (set != ERROR_SUCCESS) throw DriverError("cannot redirect the Favorites shell folder");
}

FavoritesLookupBreak::~FavoritesLookupBreak() {
    HKEY key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
        return;
    if (m_hadValue)
        ::RegSetValueExW(key, kFavoritesValue, 0, m_savedType,
                         reinterpret_cast<const BYTE*>(m_savedValue.c_str()),
                         static_cast<DWORD>((m_savedValue.size() + 1) * sizeof(wchar_t)));
    else
        ::RegDeleteValueW(key, kFavoritesValue);
    ::RegCloseKey(key);
}

}  // namespace e2e
