#pragma once
// What the window probe's hook DLL, inside the program, reports to the driver: the layout of
// the shared memory between the two processes and the names that join them.
#include <windows.h>

#include <cstdint>

struct ProbedMenuItem {
    UINT id;
    UINT type;  // MFT_* flags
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
