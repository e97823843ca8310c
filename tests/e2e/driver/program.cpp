// Starting the program and working its windows from another process.
#include <algorithm>
#include <string>
#include <vector>

#include "e2e_driver.h"
#include "screen_icons.h"
#include "wait_until.h"
#include "wine.h"

namespace e2e {

namespace {

struct DialogSearch {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectDialogs(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<DialogSearch*>(param);
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    if (processId == search->processId && ::IsWindowVisible(window) &&
        WindowClass(window) == "#32770")
        search->found.push_back(window);
    return TRUE;
}

std::vector<HWND> VisibleDialogs(DWORD processId) {
    DialogSearch search{processId, {}};
    ::EnumWindows(CollectDialogs, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK FindIconStatic(HWND child, LPARAM param) {
    const LONG style = ::GetWindowLongW(child, GWL_STYLE);
    if (WindowClass(child) == "Static" && (style & SS_TYPEMASK) == SS_ICON &&
        ::SendMessageW(child, STM_GETICON, 0, 0) != 0) {
        *reinterpret_cast<HWND*>(param) = child;
        return FALSE;
    }
    return TRUE;
}

// The lParam of a key message: repeat count 1, the key's scan code, and the flags of a
// key that goes up (previous state down, transition up) or is pressed with Alt.
LPARAM KeyParam(UINT virtualKey, bool up, bool alt) {
    LPARAM param = 1 | (static_cast<LPARAM>(::MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16);
    if (alt) param |= LPARAM{1} << 29;
    if (up) param |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    return param;
}

}  // namespace

std::wstring DefaultProgramPath() {
    const DWORD length = ::GetEnvironmentVariableW(L"VOSTRANE_EXE", nullptr, 0);
    if (length == 0) return WindowsPathOfBuildFile(VOSTRANE_EXE_PATH);
    std::wstring path(length, L'\0');
    path.resize(::GetEnvironmentVariableW(L"VOSTRANE_EXE", &path[0], length));
    return path;
}

Program::Program(const std::wstring& path) {
    if (::GetACP() != 932)
        throw DriverError("Wine runs with code page " + std::to_string(::GetACP()) +
                          ", not 932: set LANG and LC_ALL to ja_JP.UTF-8 (and generate it)");
    // Wine passes the Unix environment on; without a display the window never appears.
    if (RunningUnderWine() && ::GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0)
        throw DriverError("no X display: start scripts/wine/session.sh first (or set DISPLAY)");
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!::CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &m_process))
        throw DriverError("cannot start " + Utf8(path) + " (error " +
                          std::to_string(::GetLastError()) + ")");
    try {
        WaitForMainWindow();
    } catch (...) {
        End();
        throw;
    }
}

void Program::WaitForMainWindow() {
    const bool shown = WaitUntil(15000, [this] {
        const std::vector<HWND> dialogs = VisibleDialogs(m_process.dwProcessId);
        if (!dialogs.empty()) m_mainWindow = dialogs.front();
        return m_mainWindow != nullptr || HasExited();
    });
    if (!shown || !m_mainWindow)
        throw DriverError(HasExited() ? "the program ended before showing its window"
                                      : "the program's window did not show within 15 s");
    if (::WaitForInputIdle(m_process.hProcess, 10000) != 0)
        throw DriverError("the program did not become idle after showing its window");
}

Program::~Program() { End(); }

void Program::End() {
    if (!m_process.hProcess) return;
    if (!HasExited()) {
        ::TerminateProcess(m_process.hProcess, 1);
        ::WaitForSingleObject(m_process.hProcess, 10000);
    }
    ::CloseHandle(m_process.hThread);
    ::CloseHandle(m_process.hProcess);
    m_process = PROCESS_INFORMATION{};
}

void Program::Click(int buttonId) {
    HWND button = ::GetDlgItem(m_mainWindow, buttonId);
    if (!button) throw DriverError("the main window has no control " + std::to_string(buttonId));
    ::PostMessageW(button, BM_CLICK, 0, 0);
}

namespace {

HWND FocusedControl(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info) || !info.hwndFocus)
        throw DriverError("no control of the program has the focus");
    return info.hwndFocus;
}

}  // namespace

void Program::PressKey(UINT virtualKey) {
    HWND focus = FocusedControl(m_mainWindow);
    ::PostMessageW(focus, WM_KEYDOWN, virtualKey, KeyParam(virtualKey, false, false));
    ::PostMessageW(focus, WM_KEYUP, virtualKey, KeyParam(virtualKey, true, false));
}

void Program::PressAltKey(UINT virtualKey) {
    HWND focus = FocusedControl(m_mainWindow);
    ::PostMessageW(focus, WM_SYSKEYDOWN, virtualKey, KeyParam(virtualKey, false, true));
    ::PostMessageW(focus, WM_SYSKEYUP, virtualKey, KeyParam(virtualKey, true, true));
}

void Program::WaitForFocus(int controlId, DWORD timeoutMs) const {
    HWND control = ::GetDlgItem(m_mainWindow, controlId);
    if (!WaitUntil(timeoutMs, [&] { return FocusedControl(m_mainWindow) == control; }))
        throw DriverError("control " + std::to_string(controlId) + " did not get the focus");
}

void Program::SysCommand(WPARAM command) {
    ::PostMessageW(m_mainWindow, WM_SYSCOMMAND, command, 0);
}

std::vector<HWND> Program::OpenBoxes() const {
    std::vector<HWND> boxes = VisibleDialogs(m_process.dwProcessId);
    boxes.erase(std::remove(boxes.begin(), boxes.end(), m_mainWindow), boxes.end());
    return boxes;
}

HWND Program::WaitForBox(DWORD timeoutMs) const {
    std::vector<HWND> boxes;
    WaitUntil(timeoutMs, [&] {
        boxes = OpenBoxes();
        return !boxes.empty() || HasExited();
    });
    if (boxes.empty())
        throw DriverError(HasExited() ? "the program ended instead of showing a box"
                                      : "no box within " + std::to_string(timeoutMs) + " ms");
    if (boxes.size() > 1) throw DriverError(std::to_string(boxes.size()) + " boxes open at once");
    return boxes.front();
}

BoxReading Program::ReadBox(HWND box) const {
    BoxReading reading;
    reading.caption = WindowText(box);
    // The narrow call, as the program wrote it: code page 932 on both sides.
    char text[1024] = "";
    ::GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    reading.text = Cp932ToUtf8(text);

    HWND iconStatic = nullptr;
    ::EnumChildWindows(box, FindIconStatic, reinterpret_cast<LPARAM>(&iconStatic));
    reading.icon = iconStatic ? IdentifyShownIcon(iconStatic) : StandardIcon::None;
    return reading;
}

void Program::WaitUntilClosed(HWND box, DWORD timeoutMs) const {
    if (!WaitUntil(timeoutMs, [box] { return !::IsWindow(box); }))
        throw DriverError("the box was not destroyed within " + std::to_string(timeoutMs) + " ms");
}

void Program::DismissBox(HWND box) {
    HWND ok = ::GetDlgItem(box, IDOK);
    if (!ok) throw DriverError("the box has no OK button");
    ::PostMessageW(ok, BM_CLICK, 0, 0);
    WaitUntilClosed(box);
}

BoxReading Program::ReadAndDismissBox(DWORD timeoutMs) {
    HWND box = WaitForBox(timeoutMs);
    BoxReading reading = ReadBox(box);
    DismissBox(box);
    return reading;
}

int Program::CountVisibleDialogs() const {
    return static_cast<int>(VisibleDialogs(m_process.dwProcessId).size());
}

DWORD Program::WaitForExit(DWORD timeoutMs) {
    if (::WaitForSingleObject(m_process.hProcess, timeoutMs) != WAIT_OBJECT_0)
        throw DriverError("the program did not end within " + std::to_string(timeoutMs) + " ms");
    DWORD code = 0;
    ::GetExitCodeProcess(m_process.hProcess, &code);
    return code;
}

bool Program::HasExited() const {
    return ::WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0;
}

std::string WindowText(HWND window) {
    wchar_t text[512] = L"";
    ::GetWindowTextW(window, text, 512);
    return Utf8(text);
}

std::string WindowClass(HWND window) {
    wchar_t name[64] = L"";
    ::GetClassNameW(window, name, 64);
    return Utf8(name);
}

RECT WindowRect(HWND window) {
    RECT rect{};
    if (!::GetWindowRect(window, &rect)) throw DriverError("no such window");
    return rect;
}

RECT WorkArea() {
    RECT area{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

}  // namespace e2e
