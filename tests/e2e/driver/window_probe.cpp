// The driver's side of the window probe: the shared report, the hook set on the program's
// thread, and the request that the hook answers.
#include <string>

#include "e2e_driver.h"
#include "wine.h"

namespace e2e {

namespace {

[[noreturn]] void Fail(const char* what) {
    throw DriverError(std::string(what) + " (error " + std::to_string(::GetLastError()) + ")");
}

}  // namespace

WindowProbe::WindowProbe(HWND window) : m_window(window) {
    const std::wstring suffix = std::to_wstring(::GetCurrentProcessId());
    m_mapping =
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                             sizeof(WindowProbeReport), (kWindowProbeReportName + suffix).c_str());
    if (!m_mapping) Fail("CreateFileMapping");
    m_report = static_cast<WindowProbeReport*>(::MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, 0));
    if (!m_report) Fail("MapViewOfFile");
    m_done = ::CreateEventW(nullptr, FALSE, FALSE, (kWindowProbeDoneName + suffix).c_str());
    if (!m_done) Fail("CreateEvent");

    m_module = ::LoadLibraryW(WindowsPathOfBuildFile(VOSTRANE_WINDOW_PROBE_DLL).c_str());
    if (!m_module) Fail("LoadLibrary of the probe DLL");
    auto hook = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void*>(::GetProcAddress(m_module, "WindowProbeHook")));
    if (!hook) Fail("GetProcAddress WindowProbeHook");
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    if (!thread) Fail("GetWindowThreadProcessId");
    m_hook = ::SetWindowsHookExW(WH_GETMESSAGE, hook, m_module, thread);
    if (!m_hook) Fail("SetWindowsHookEx");
}

WindowProbe::~WindowProbe() {
    if (m_hook) ::UnhookWindowsHookEx(m_hook);
    if (m_module) ::FreeLibrary(m_module);
    if (m_done) ::CloseHandle(m_done);
    if (m_report) ::UnmapViewOfFile(m_report);
    if (m_mapping) ::CloseHandle(m_mapping);
}

WindowProbeReport WindowProbe::Ask(DWORD timeoutMs) {
    static const UINT request = ::RegisterWindowMessageW(kWindowProbeMessage);
    ::ResetEvent(m_done);
    if (!::PostMessageW(m_window, request, ::GetCurrentProcessId(), 0))
        Fail("PostMessage of the probe request");
    if (::WaitForSingleObject(m_done, timeoutMs) != WAIT_OBJECT_0)
        throw DriverError("the program did not answer the window probe");
    return *m_report;
}

}  // namespace e2e
