// Opens Vostrane's About box over its main window and holds the pose for a screenshot
// (scripts/screenshot-about.sh): prints the screen rectangle that holds both windows as
// "left top right bottom", then waits until its input ends and closes the program.
#include <windows.h>

#include <cstdio>

#include "e2e_driver.h"

int main() {
    try {
        e2e::Program program;
        const HWND main = program.MainWindow();
        program.SysCommand(0x0010);
        HWND box = nullptr;
        for (int i = 0; i < 500 && !box; ++i) {
            Sleep(10);
            const HWND popup = GetLastActivePopup(main);
            if (popup != main && IsWindowVisible(popup)) box = popup;
        }
        if (!box) {
            std::fprintf(stderr, "about-pose: no About box appeared\n");
            return 1;
        }
        RECT both;
        const RECT mainRect = e2e::WindowRect(main), boxRect = e2e::WindowRect(box);
        UnionRect(&both, &mainRect, &boxRect);
        std::printf("%ld %ld %ld %ld\n", both.left, both.top, both.right, both.bottom);
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        for (int i = 0; i < 500 && IsWindow(box); ++i) Sleep(10);
        program.Click(e2e::kExitButton);
        program.WaitForExit();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "about-pose: %s\n", e.what());
        return 1;
    }
}
