// The hook DLL of e2e::WindowProbe: runs inside the program under test.
#include <iterator>
#include <new>
#include <string>

#include "window_probe_report.h"

namespace {

void ReportMenu(HWND window, WindowProbeReport& report) {
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu) {
        report.menuItemCount = -1;
        return;
    }
    int count = GetMenuItemCount(menu);
    if (count > static_cast<int>(std::size(report.menuItems))) count = std::size(report.menuItems);
    report.menuItemCount = count;
    for (int i = 0; i < count; ++i) {
        ProbedMenuItem& item = report.menuItems[i];
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        info.dwTypeData = item.text;
        info.cch = std::size(item.text);
        if (GetMenuItemInfoW(menu, i, TRUE, &info)) {
            item.id = info.wID;
            item.type = info.fType;
        }
    }
}

void ReportIcons(HWND window, WindowProbeReport& report) {
    auto big = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
    auto small = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
    report.bigIcon = reinterpret_cast<std::uintptr_t>(big);
    report.smallIcon = reinterpret_cast<std::uintptr_t>(small);
    report.programIcon = reinterpret_cast<std::uintptr_t>(
        LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIconId)));
    ICONINFO info{};
    if (big && GetIconInfo(big, &info)) {
        BITMAP bitmap{};
        if (GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap)) {
            report.bigIconWidth = bitmap.bmWidth;
            // A monochrome icon stacks its two masks in one bitmap.
            report.bigIconHeight = info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2;
        }
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
    report.systemIconWidth = GetSystemMetrics(SM_CXICON);
    report.systemIconHeight = GetSystemMetrics(SM_CYICON);
}

void Answer(HWND window, DWORD askingProcess) {
    const std::wstring suffix = std::to_wstring(askingProcess);
    HANDLE mapping =
        OpenFileMappingW(FILE_MAP_WRITE, FALSE, (kWindowProbeReportName + suffix).c_str());
    HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, (kWindowProbeDoneName + suffix).c_str());
    if (mapping && done) {
        if (void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(WindowProbeReport))) {
            auto* report = new (view) WindowProbeReport{};
            ReportMenu(window, *report);
            ReportIcons(window, *report);
            UnmapViewOfFile(view);
            SetEvent(done);
        }
    }
    if (mapping) CloseHandle(mapping);
    if (done) CloseHandle(done);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    WindowProbeHook(int code, WPARAM removal, LPARAM lParam) {
    static const UINT request = RegisterWindowMessageW(kWindowProbeMessage);
    auto* message = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && removal == PM_REMOVE && message->message == request) {
        Answer(message->hwnd, static_cast<DWORD>(message->wParam));
        // The program itself never sees the request.
        message->message = WM_NULL;
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}
