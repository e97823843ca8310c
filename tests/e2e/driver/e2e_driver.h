#pragma once
// Works Vostrane.exe from outside, as a user would, through the Win32 API of the same Wine
// prefix and display: start it, click its buttons, press keys, drop files on it, read each
// box it opens and answer it, look at what only the program itself can see of its windows,
// and look at the Favorites tree on disk.
//
//   e2e::PrefixFavorites tree;                        // empties the Favorites folder
//   tree.Write("News\\top.url", "[InternetShortcut]\r\nURL=http://host/\r\n");
//   e2e::Program program;                             // starts Vostrane.exe, waits until idle
//   program.Click(e2e::kConvertButton);
//   e2e::BoxReading box = program.ReadAndDismissBox();
//   EXPECT_EQ(box.text, "1 個のURLを書き換えました。");   // texts here are UTF-8
//   EXPECT_EQ(box.icon, e2e::StandardIcon::Exclamation);
//   program.Click(e2e::kExitButton);
//   EXPECT_EQ(program.WaitForExit(), 0u);
//
// Window and box texts are UTF-8, converted from what the program shows in code page 932.
// File contents are raw bytes. Paths inside the tree are relative, in UTF-8, with '\' or '/'.
// Anything that does not happen in time throws e2e::DriverError, which GoogleTest reports as
// a failure of the running test. Link `vostrane_e2e_driver`: it also makes sure that the
// program and the probe's hook DLL are built.
#include <windows.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "window_probe_report.h"

namespace e2e {

class DriverError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Control ids of the main window's buttons.
constexpr int kConvertButton = 1;
constexpr int kExitButton = 2;
constexpr int kRevertButton = 3;
// The system command of the About item that the program adds to its system menu.
constexpr WPARAM kAboutCommand = 0x0010;

// Vostrane.exe of this build, as a Windows path; or the one that the environment variable
// VOSTRANE_EXE names (a Windows path), as the release tests name an installed copy.
std::wstring DefaultProgramPath();

bool RunningUnderWine();

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
// Bytes in code page 932, for file contents that hold Japanese text, and back.
std::string Cp932(const std::string& utf8);
std::string Cp932ToUtf8(const std::string& bytes);

// The box after a convert or a revert, as the driver reads it (UTF-8).
inline std::string RewrittenMessage(int count) {
    return std::to_string(count) + " 個のURLを書き換えました。";
}

// The icons that the platform's message boxes show, told apart by their pixels on screen.
enum class StandardIcon { None, Hand, Question, Exclamation, Asterisk, Unknown };
const char* ToString(StandardIcon icon);

// What a message box showed when it was read.
struct BoxReading {
    std::string caption;
    std::string text;  // the static with id 0xFFFF
    StandardIcon icon = StandardIcon::None;
};

// Whether the native drag-and-drop source that Program::Drop needs is built where the CMake
// cache variable VOSTRANE_XDND_DROP says.
bool CanDrop();

// A running Vostrane.exe. The constructor returns once its main window is visible and the
// program waits for input; the destructor ends a program that is still running.
class Program {
public:
    explicit Program(const std::wstring& path = DefaultProgramPath());
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    HWND MainWindow() const { return m_mainWindow; }

    // Posted, as a user's click is: returns at once, the handler runs in the program.
    void Click(int buttonId);
    // Key down and up, posted to the control that has the focus in the program (in the open
    // box, while one is open).
    void PressKey(UINT virtualKey);
    // The same with Alt held, as a system key (Alt+F4).
    void PressAltKey(UINT virtualKey);
    // Waits until the main window's control `controlId` has the focus.
    void WaitForFocus(int controlId, DWORD timeoutMs = 5000) const;
    // WM_SYSCOMMAND to the main window (SC_CLOSE is the close box, kAboutCommand the About
    // item of the system menu).
    void SysCommand(WPARAM command);

    // Drops files (full Windows paths), in this order, on the main window through X11
    // drag-and-drop, the way a drag from a Linux file manager arrives under Wine: Wine turns
    // it into a real WM_DROPFILES. Only on an idle main window with no box open: Wine takes
    // drops on disabled windows too, and the drop would then be handled in the middle of a
    // box. Whether the drop arrived shows in what the program does; the drag source's own
    // complaints appear on this process's standard error.
    void Drop(const std::vector<std::wstring>& paths);

    // The box that the program has open over its main window, a message box or the About box:
    // waits until one is visible and leaves it open. Two at once are an error.
    HWND WaitForBox(DWORD timeoutMs = 10000) const;
    BoxReading ReadBox(HWND box) const;
    // Waits until `box` is destroyed, not just hidden: keys posted before that would be lost.
    void WaitUntilClosed(HWND box, DWORD timeoutMs = 10000) const;
    // Presses the box's OK button and waits until the box is closed.
    void DismissBox(HWND box);
    BoxReading ReadAndDismissBox(DWORD timeoutMs = 10000);

    // Top-level dialogs of the program that are visible now (the main window included).
    int CountVisibleDialogs() const;

    // Waits for the program to end and returns its exit code.
    DWORD WaitForExit(DWORD timeoutMs = 10000);
    bool HasExited() const;

private:
    void WaitForMainWindow();
    std::vector<HWND> OpenBoxes() const;
    // Ends the program if it still runs and lets go of it.
    void End();

    PROCESS_INFORMATION m_process{};
    HWND m_mainWindow = nullptr;
};

// Window helpers that work across processes.
std::string WindowText(HWND window);
std::string WindowClass(HWND window);
RECT WindowRect(HWND window);
RECT WorkArea();

// Looks at a window from inside its own process: under Wine neither GetSystemMenu nor
// WM_GETICON answers another process. Sets a hook DLL on the window's thread, which answers
// each request by filling a report in shared memory.
//
//   WindowProbe probe(program.MainWindow());
//   WindowProbeReport report = probe.Ask();   // menu items and icons, as the program sees them
//
// The hook answers when the window's thread takes the request from its queue, so everything
// posted to that window before Ask() has been handled by then.
class WindowProbe {
public:
    explicit WindowProbe(HWND window);
    ~WindowProbe();
    WindowProbe(const WindowProbe&) = delete;
    WindowProbe& operator=(const WindowProbe&) = delete;

    WindowProbeReport Ask(DWORD timeoutMs = 10000);

private:
    HWND m_window;
    HMODULE m_module = nullptr;
    HHOOK m_hook = nullptr;
    HANDLE m_mapping = nullptr;
    HANDLE m_done = nullptr;
    WindowProbeReport* m_report = nullptr;
};

// The Favorites folder of the current user, as the shell gives it. Looked up once and kept:
// a test may break the look-up on purpose (FavoritesLookupBreak).
const std::wstring& FavoritesFolder();

// Everything in a folder tree: relative path (UTF-8, '\' separated) to file bytes; folders
// appear with a trailing '\' and no bytes.
using TreeContents = std::map<std::string, std::string>;

// The Favorites folder of the Wine prefix, as a test fixture. Construction and destruction
// empty it, so refuse to run outside Wine: on Windows this would be someone's real Favorites.
class PrefixFavorites {
public:
    PrefixFavorites();
    ~PrefixFavorites();
    PrefixFavorites(const PrefixFavorites&) = delete;
    PrefixFavorites& operator=(const PrefixFavorites&) = delete;

    // Creates missing folders on the way. Names are written through the wide API, so they
    // may hold characters that code page 932 cannot spell.
    void Write(const std::string& path, const std::string& bytes);
    void MakeFolder(const std::string& path);
    std::string Read(const std::string& path) const;
    bool Exists(const std::string& path) const;
    void SetReadOnly(const std::string& path, bool readOnly);
    bool IsReadOnly(const std::string& path) const;
    std::wstring FullPath(const std::string& path) const;
    TreeContents Contents() const;
};

// Points the current user's Favorites shell folder at a drive that does not exist, so that
// the shell's look-up fails, and restores the setting when destroyed.
class FavoritesLookupBreak {
public:
    FavoritesLookupBreak();
    ~FavoritesLookupBreak();
    FavoritesLookupBreak(const FavoritesLookupBreak&) = delete;
    FavoritesLookupBreak& operator=(const FavoritesLookupBreak&) = delete;

    // Where the look-up now points (nothing may appear there).
    const std::wstring& Target() const { return m_target; }

private:
    std::wstring m_target;
    std::wstring m_savedValue;
    DWORD m_savedType = 0;
    bool m_hadValue = false;
};

}  // namespace e2e
