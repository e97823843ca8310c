// Looks at a window from inside its own process. Under Wine neither GetSystemMenu nor
// WM_GETICON answers another process, so a hook DLL is set on the window's thread; it
// answers a posted request by filling a shared report.
//
//   WindowProbe probe(mainWindow);          // hooks the window's thread
//   WindowProbeReport report = probe.Ask(); // menu items and icons, as the program sees them
//
// A report is written when the window's thread takes the request from its queue, so
// everything posted to that window before Ask() has been handled by then.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct ProbedMenuItem {
    UINT id;
    UINT type;   // MFT_* flags
    UINT state;  // MFS_* flags
    wchar_t text[96];
};

struct WindowProbeReport {
    // Items of the window's own system menu, or -1 when it has none.
    std::int32_t menuItemCount;
    ProbedMenuItem menuItems[48];
    // Handles as the program's process sees them.
    std::uint64_t bigIcon;
    std::uint64_t smallIcon;
    // LoadIcon of the program's icon resource: the same handle for every caller in the
    // process, since resource icons loaded that way are shared.
    std::uint64_t programIcon;
    std::int32_t bigIconWidth, bigIconHeight;
    std::int32_t systemIconWidth, systemIconHeight;
};

// The name of the message that asks for a report; wParam names the asking process.
constexpr wchar_t kWindowProbeMessage[] = L"VostraneWindowProbe";
// Shared memory and event of one asking process: the name followed by its process id.
constexpr wchar_t kWindowProbeReportName[] = L"VostraneWindowProbeReport-";
constexpr wchar_t kWindowProbeDoneName[] = L"VostraneWindowProbeDone-";
constexpr std::uint16_t kProgramIconId = 128;

class WindowProbe {
public:
    explicit WindowProbe(HWND window);
    ~WindowProbe();
    WindowProbe(const WindowProbe&) = delete;
    WindowProbe& operator=(const WindowProbe&) = delete;

    // Throws std::runtime_error when the program does not answer within the time.
    WindowProbeReport Ask(DWORD timeoutMs = 10000);

private:
    HWND m_window;
    HMODULE m_module = nullptr;
    HHOOK m_hook = nullptr;
    HANDLE m_mapping = nullptr;
    HANDLE m_done = nullptr;
    WindowProbeReport* m_report = nullptr;
};
