/*
 * Keeps a scratch folder on disk for one test: the constructor creates it under the system's
 * temporary directory, and the destructor deletes it with what is in it. The methods take a
 * '/'-separated relative path, turn it into a full one with Path and, for the wide Windows calls,
 * into long-path form with Wide. Plain setup and reading steps throw through Check when the system
 * refuses, whereas Link, MakeFifo and SetAppendOnly report a refusal as false, so that a test can
 * tell the feature is unavailable. Under Wine those three can fall back on host programs and judge
 * success by what then appears or behaves differently on disk.
 */
#include "test_tree.h"

#include <algorithm>
#include <cwchar>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "utf8_text.h"
#else
#include <dirent.h>
#include <fcntl.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace {

void Check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("test tree: " + what);
}

#ifdef _WIN32
// Long-path form, so that a test can build entries beyond what the narrow API reaches.
std::wstring Wide(const std::string& path) { return L"\\\\?\\" + FromUtf8(path); }

// Works depth first, because RemoveDirectoryW takes only an empty folder. Results are ignored: it
// runs from the destructor, which must not throw, so an entry that cannot be deleted simply stays,
// along with the folders above it.
void RemoveAll(const std::wstring& path) {
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            // The kind of entry is taken from the listing. The attributes on disk are then reset,
            // since DeleteFileW refuses a read-only file.
            const DWORD attributes = entry.dwFileAttributes;
            ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            // A linked folder goes as a link: what it points at stays.
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                ::RemoveDirectoryW(child.c_str());
            else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveAll(child);
            else
                ::DeleteFileW(child.c_str());
        } while (::FindNextFileW(search, &entry));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(path.c_str());
}

// Appends the files below root/relative to `files`, named relative to `root`; the first call
// passes an empty `relative`. A folder is entered but not listed itself, so an empty one leaves no
// trace in the result.
void Collect(const std::string& root, const std::string& relative,
             std::vector<std::string>& files) {
    std::string folder = relative.empty() ? root : root + "\\" + relative;
    // Windows does not convert '/' in a path with the long-path prefix, so the result's separators
    // must be turned back before the search: C:\t and a/b give C:\t\a\b.
    std::replace(folder.begin(), folder.end(), '/', '\\');
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW((Wide(folder) + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!wcscmp(entry.cFileName, L".") || !wcscmp(entry.cFileName, L"..")) continue;
        const std::string name = ToUtf8(entry.cFileName);
        const std::string child = relative.empty() ? name : relative + "/" + name;
        const DWORD attributes = entry.dwFileAttributes;
        // A linked folder counts as a file, which also keeps a link to a parent folder from
        // recursing forever.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            Collect(root, child, files);
        else
            files.push_back(child);
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
}
#else
void RemoveAll(const std::string& path) {
    if (DIR* directory = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(directory)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string child = path + "/" + name;
            struct stat status;
            // With lstat a link to a folder is not taken for a folder: the link is unlinked and
            // its target keeps its contents.
            if (::lstat(child.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
                RemoveAll(child);
            else
                ::unlink(child.c_str());
        }
        ::closedir(directory);
    }
    ::rmdir(path.c_str());
}

void Collect(const std::string& root, const std::string& relative,
             std::vector<std::string>& files) {
    DIR* directory = ::opendir((relative.empty() ? root : root + "/" + relative).c_str());
    // A folder that cannot be opened adds nothing to the list and raises no error.
    if (!directory) return;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string child = relative.empty() ? name : relative + "/" + name;
        struct stat status;
        if (::lstat((root + "/" + child).c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            Collect(root, child, files);
        else
            files.push_back(child);
    }
    ::closedir(directory);
}
#endif

}  // namespace

TestTree::TestTree() {
#ifdef _WIN32
    wchar_t temp[MAX_PATH + 1];
    Check(::GetTempPathW(MAX_PATH + 1, temp) != 0, "no temporary folder");
    // Shared by the trees of this process, so several can exist at once: process 1234 makes
    // vostrane-1234-1, then vostrane-1234-2.
    static unsigned serial = 0;
    for (;;) {
        m_root = ToUtf8(temp) + "vostrane-" + std::to_string(::GetCurrentProcessId()) + "-" +
                 std::to_string(++serial);
        if (::CreateDirectoryW(Wide(m_root).c_str(), nullptr)) break;
        // A name left over from an earlier process with the same id is skipped by trying the next
        // serial; another error would repeat for each name, so it ends the loop by throwing.
        Check(::GetLastError() == ERROR_ALREADY_EXISTS, "cannot create " + m_root);
    }
#else
    // An empty TMPDIR counts as unset; otherwise the tree would land in the root folder.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vostrane-XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer, and
    // `pattern` then holds the real name.
    Check(::mkdtemp(&pattern[0]) != nullptr, "cannot create " + pattern);
    m_root = pattern;
#endif
}

TestTree::~TestTree() {
#ifdef _WIN32
    RemoveAll(Wide(m_root));
#else
    RemoveAll(m_root);
#endif
}

std::string TestTree::Path(const std::string& relative) const {
    std::string path = m_root + kSeparator + relative;
    // Conversion starts after the root, whose own characters stay as the system gave them. On
    // POSIX it changes nothing.
    std::replace(path.begin() + m_root.size(), path.end(), '/', kSeparator);
    return path;
}

// The parent must already exist, and a folder that is already there throws too, so nested folders
// are made one level at a time.
void TestTree::MakeFolder(const std::string& relative) {
#ifdef _WIN32
    Check(::CreateDirectoryW(Wide(Path(relative)).c_str(), nullptr) != FALSE, "mkdir " + relative);
#else
    Check(::mkdir(Path(relative).c_str(), 0755) == 0, "mkdir " + relative);
#endif
}

void TestTree::Write(const std::string& relative, const std::string& bytes) {
#ifdef _WIN32
    HANDLE file = ::CreateFileW(Wide(Path(relative)).c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    Check(file != INVALID_HANDLE_VALUE, "create " + relative);
    DWORD written = 0;
    // A short write counts as a failure. The result is kept until the handle is closed, so that
    // the throw does not leak it.
    const bool ok = ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    ::CloseHandle(file);
    Check(ok, "write " + relative);
#else
    const int fd = ::open(Path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Check(fd >= 0, "create " + relative);
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::close(fd);
    Check(ok, "write " + relative);
#endif
}

std::string TestTree::Read(const std::string& relative) const {
    std::string bytes;
#ifdef _WIN32
    HANDLE file = ::CreateFileW(Wide(Path(relative)).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    Check(file != INVALID_HANDLE_VALUE, "open " + relative);
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    ::CloseHandle(file);
#else
    const int fd = ::open(Path(relative).c_str(), O_RDONLY);
    Check(fd >= 0, "open " + relative);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, size_t(got));
    ::close(fd);
#endif
    return bytes;
}

bool TestTree::Exists(const std::string& relative) const {
#ifdef _WIN32
    return ::GetFileAttributesW(Wide(Path(relative)).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat status;
    // lstat looks at the entry itself, so a link whose target is missing still exists.
    return ::lstat(Path(relative).c_str(), &status) == 0;
#endif
}

void TestTree::SetReadOnly(const std::string& relative, bool readOnly) {
#ifdef _WIN32
    // This call replaces the whole attribute set: changing read-only here drops a hidden mark, and
    // SetHidden drops a read-only one.
    Check(::SetFileAttributesW(Wide(Path(relative)).c_str(),
                               readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL) != FALSE,
          "attributes of " + relative);
#else
    // Both modes suit files only; a folder would lose the execute bit needed to reach its entries.
    Check(::chmod(Path(relative).c_str(), readOnly ? 0444 : 0644) == 0, "chmod " + relative);
#endif
}

void TestTree::SetHidden(const std::string& relative) {
#ifdef _WIN32
    Check(::SetFileAttributesW(Wide(Path(relative)).c_str(), FILE_ATTRIBUTE_HIDDEN) != FALSE,
          "attributes of " + relative);
#else
    (void)relative;  // a leading dot is what hides an entry here
#endif
}

#ifdef _WIN32
namespace {

// Under Wine: the host's path of a Windows path, or empty elsewhere.
std::string HostPath(const std::string& path) {
    using ToHost = char*(CDECL*)(LPCWSTR);
    // Only Wine's kernel32 exports this function, so a null result is how real Windows is told
    // apart.
    const auto toHost = reinterpret_cast<ToHost>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
    if (!toHost) return {};
    // Drops the four characters of the long-path prefix that Wide adds, leaving an ordinary drive
    // path.
    char* host = toHost(Wide(path).substr(4).c_str());
    if (!host) return {};
    // The returned string is on the process heap, so it is copied before being freed there.
    std::string result = host;
    ::HeapFree(::GetProcessHeap(), 0, host);
    return result;
}

// Wine starts a host program given by its Windows name (Z: is the host's root), and hands
// back no handle to wait on: the caller watches for what the program makes.
bool StartOnHost(const std::string& commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcess takes a writable command line, hence the copy.
    std::string line = commandLine;
    return ::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process) != FALSE;
}

}  // namespace
#endif

bool TestTree::Link(const std::string& target, const std::string& relative, bool folder) {
#ifdef _WIN32
    std::string windowsTarget = target;
    std::replace(windowsTarget.begin(), windowsTarget.end(), '/', '\\');
    ::CreateSymbolicLinkW(Wide(Path(relative)).c_str(), FromUtf8(windowsTarget).c_str(),
                          folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    // Wine answers success without making a link; a link made on the host is one to it.
    if (!Exists(relative)) {
        const std::string hostLink = HostPath(Path(relative));
        const bool absolute = target.find(':') != std::string::npos;
        // A colon marks an absolute target, which needs its host name. A relative one such as ../a
        // passes unchanged, because it is resolved from the link's folder on the host too.
        const std::string hostTarget = absolute ? HostPath(target) : target;
        // ln runs on its own after the start, so the link is polled for up to 100 times 50 ms,
        // five seconds.
        if (!hostLink.empty() && !hostTarget.empty() &&
            StartOnHost("Z:\\bin\\ln -s \"" + hostTarget + "\" \"" + hostLink + "\""))
            for (int waited = 0; waited < 100 && !Exists(relative); ++waited) ::Sleep(50);
    }
    return Exists(relative);
#else
    (void)folder;
    return ::symlink(target.c_str(), Path(relative).c_str()) == 0;
#endif
}

bool TestTree::SetAppendOnly(const std::string& relative, bool appendOnly) {
#ifdef _WIN32
    // The host's chattr, through the call Wine's own programs start host programs by.
    using Spawn = LONG(CDECL*)(char* const* argv, int wait);
    const auto spawn = reinterpret_cast<Spawn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("ntdll"), "__wine_unix_spawnvp")));
    std::string hostPath = HostPath(Path(relative));
    // Real Windows leaves here with false, having neither function.
    if (!spawn || hostPath.empty()) return false;
    std::string program = "/usr/bin/chattr", flag = appendOnly ? "+a" : "-a";
    char* const argv[] = {&program[0], &flag[0], &hostPath[0], nullptr};
    // With waiting on, the call returns the program's exit status, so a non-zero value means
    // chattr failed or did not start.
    if (spawn(argv, TRUE) != 0) return false;
    // Told by whether the folder now lets a file be renamed (Wine answers a removal the host
    // refuses as done).
    const std::string probe = Path(relative + "/append-only-probe");
    const std::string moved = probe + ".moved";
    // The probe file cannot be removed while the folder is append-only, so it stays and shows up
    // in Files(). The later call with false renames and deletes that same file, and therefore
    // succeeds only after an earlier call with true.
    if (appendOnly) {
        Write(relative + "/append-only-probe", "");
        return ::MoveFileA(probe.c_str(), moved.c_str()) == FALSE;
    }
    return ::MoveFileA(probe.c_str(), moved.c_str()) != FALSE && ::DeleteFileA(moved.c_str());
#elif defined(__linux__)
    const int folder = ::open(Path(relative).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    int flags = 0;
    bool done = ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0;
    // Only the append bit changes; the folder's other flags are written back as read. If reading
    // them failed, `done` keeps the next call from writing made-up ones.
    flags = appendOnly ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    done = done && ::ioctl(folder, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(folder);
    return done;
#else
    (void)relative;
    (void)appendOnly;
    return false;
#endif
}

bool TestTree::MakeFifo(const std::string& relative) {
#ifdef _WIN32
    const std::string hostPath = HostPath(Path(relative));
    if (hostPath.empty() || !StartOnHost("Z:\\usr\\bin\\mkfifo \"" + hostPath + "\"")) return false;
    // Wine answers no attributes for a FIFO, but lists it.
    auto listed = [&] {
        // Without a wildcard the search matches just the entry of that name.
        WIN32_FIND_DATAW entry;
        HANDLE search = ::FindFirstFileW(Wide(Path(relative)).c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) return false;
        ::FindClose(search);
        return true;
    };
    for (int waited = 0; waited < 100 && !listed(); ++waited) ::Sleep(50);
    // Looks once more, since the entry may have appeared during the last sleep.
    return listed();
#else
    return ::mkfifo(Path(relative).c_str(), 0644) == 0;
#endif
}

std::vector<std::string> TestTree::Files() const {
    std::vector<std::string> files;
    Collect(m_root, "", files);
    // Folder listings come in no dependable order. Sorting is by byte over the whole path, so
    // a.txt precedes a/b.txt, '.' being lower than '/'.
    std::sort(files.begin(), files.end());
    return files;
}
