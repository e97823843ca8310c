// Dropping files on the program through X11 drag-and-drop: the native helper xdnd-drop plays
// the drag source, and Wine turns the drop into a real WM_DROPFILES for the window.
#include <string>
#include <vector>

#include "e2e_driver.h"
#include "wine.h"

namespace e2e {

namespace {

// Quoted so that blanks stay inside one argument; neither kind of path can hold a quote.
std::wstring Quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

}  // namespace

bool CanDrop() {
    return ::GetFileAttributesW(WindowsPathOfBuildFile(VOSTRANE_XDND_DROP).c_str()) !=
           INVALID_FILE_ATTRIBUTES;
}

void Program::Drop(const std::vector<std::wstring>& paths) {
    if (!CanDrop())
        throw DriverError("no drag-and-drop source: build " + std::string(VOSTRANE_XDND_DROP) +
                          " (tools/xdnd-drop in the native tree), or configure with "
                          "-DVOSTRANE_XDND_DROP=<its path>");
    if (!OpenBoxes().empty() || !::IsWindowEnabled(m_mainWindow))
        throw DriverError("a drop while a box is open would land in the middle of it");

    // Wine names the X window behind each top-level window in this property once the window
    // has been mapped.
    const auto xWindow =
        reinterpret_cast<ULONG_PTR>(::GetPropW(m_mainWindow, L"__wine_x11_whole_window"));
    if (xWindow == 0) throw DriverError("the main window has no X window yet");

    // Started by its Windows name: a bare Unix path would be taken as one on the current drive.
    std::wstring commandLine = Quoted(WindowsPathOfBuildFile(VOSTRANE_XDND_DROP));
    commandLine += L" --window " + std::to_wstring(xWindow);
    for (const std::wstring& path : paths) commandLine += L" " + Quoted(Wide(UnixPath(path)));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION helper{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &helper))
        throw DriverError("cannot start " + std::string(VOSTRANE_XDND_DROP) + " (error " +
                          std::to_string(::GetLastError()) + ")");
    // A Unix process gets no Windows handles that could be waited on or closed, and Wine
    // passes no exit code back from it.
}

}  // namespace e2e
