// Holds Vostrane in a pose for scripts/screenshot.sh: its main window as it opens, or with
// "about" its About box over the main window. Prints the screen rectangle that holds the pose
// as "left top right bottom", then waits until its input ends and closes the program.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "e2e_driver.h"

int main(int argc, char** argv) {
    try {
        const bool about = argc > 1 && std::strcmp(argv[1], "about") == 0;
        e2e::Program program;
        RECT pose = e2e::WindowRect(program.MainWindow());
        HWND box = nullptr;
        if (about) {
            program.SysCommand(e2e::kAboutCommand);
            box = program.WaitForBox();
            const RECT main = pose, boxRect = e2e::WindowRect(box);
            ::UnionRect(&pose, &main, &boxRect);
        }
        std::printf("%ld %ld %ld %ld\n", pose.left, pose.top, pose.right, pose.bottom);
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        if (box) program.DismissBox(box);
        program.Click(e2e::kExitButton);
        program.WaitForExit();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "screenshot pose: %s\n", e.what());
        return 1;
    }
}
