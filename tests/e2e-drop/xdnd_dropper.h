// Drops files on a window of another Windows process the way a drag from a Linux file
// manager arrives under Wine: the native helper xdnd-drop plays the X11 drag-and-drop source,
// and Wine turns the drop into a real WM_DROPFILES for the window.
//
//   XdndDropper dropper("/path/to/xdnd-drop");
//   std::string error = dropper.Drop(dialog, {L"C:\\folder\\a.url", L"C:\\folder\\b.url"});
//
// Wine passes no exit code back from a Unix process, so Drop only reports what kept the
// helper from starting; whether the drop arrived shows in what the program does, and the
// helper's own complaints appear on this process's standard error.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class XdndDropper {
public:
    // `helperUnixPath`: the native xdnd-drop executable, as a Unix path.
    explicit XdndDropper(std::string helperUnixPath);

    // Drops `paths` (full Windows paths) on `window` in the given order. Returns an empty
    // string once the helper runs, otherwise why it could not.
    std::string Drop(HWND window, const std::vector<std::wstring>& paths) const;

private:
    std::string m_helperUnixPath;
};
