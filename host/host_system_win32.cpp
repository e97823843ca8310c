// UTF-8 paths through the wide calls, as everywhere in the programs.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shlobj.h>

#include <climits>
#include <cstdio>

#include "host_system.h"
#include "vostrane/os/path.h"
#include "vostrane/os/system_path.h"

namespace vostrane::host::system {

std::string ReportFolder() {
    wchar_t localAppData[MAX_PATH];
    if (::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT,
                           localAppData) != S_OK)
        return {};
    return fs::Join(fs::Join(fs::FromSystem(localAppData), "Vostrane"), "reports");
}

// Works upward until a folder exists, then makes the missing ones on the way back. Comparing
// parent with folder ends the recursion at a path that is its own parent.
bool MakeFolders(const std::string& folder) {
    const DWORD attributes = ::GetFileAttributesW(fs::SystemPath(folder).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::string parent = fs::Parent(folder);
    if (!parent.empty() && parent != folder && !MakeFolders(parent)) return false;
    // The user's own folder's access list, inherited: the user's alone under local AppData.
    return ::CreateDirectoryW(fs::SystemPath(folder).c_str(), nullptr) ||
           ::GetLastError() == ERROR_ALREADY_EXISTS;
}

std::int64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(fs::SystemPath(path).c_str(), GetFileExInfoStandard, &data))
        return -1;
    // The shift binds tighter than the |, and the low half is unsigned, so no sign spreads into
    // the high one: high 1 and low 5 give 4294967301.
    return std::int64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

void UseBinaryStreams() {
    // Text mode would turn CR LF into LF on input and LF into CR LF on output, and take Ctrl-Z as
    // the end of input, which would break the framing's byte counts.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

std::size_t ReadInput(char* buffer, std::size_t size) {
    // _read takes an unsigned count but returns an int, so one call asks for INT_MAX at most. Its
    // 0 at the end and its -1 on an error both become 0.
    const int got = _read(_fileno(stdin), buffer, unsigned(size > INT_MAX ? INT_MAX : size));
    return got > 0 ? std::size_t(got) : 0;
}

bool WriteOutput(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        const int wrote =
            _write(_fileno(stdout), bytes.data() + done, unsigned(left > INT_MAX ? INT_MAX : left));
        if (wrote <= 0) return false;
        done += std::size_t(wrote);
    }
    return true;
}

}  // namespace vostrane::host::system
