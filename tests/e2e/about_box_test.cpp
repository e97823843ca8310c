// The About item of the system menu, the About box it opens and the window's icon, worked
// from outside the running program (and, where Wine answers only its own process, from a
// probe hooked into it).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e_driver.h"

namespace {

using e2e::kAboutCommand;

// The raw menu text, with the "&" that marks the access key and the trailing dots; the box's
// caption has neither.
const wchar_t kAboutItemText[] = L"バージョン情報 Vostrane(&A)...";

// What a user sees of the main window, to tell that a closed box left it as it was.
struct MainWindowState {
    RECT rect;
    bool visible, enabled, iconic;
    std::string caption;

    // RECT has no comparison of its own, hence EqualRect.
    bool operator==(const MainWindowState& o) const {
        return EqualRect(&rect, &o.rect) && visible == o.visible && enabled == o.enabled &&
               iconic == o.iconic && caption == o.caption;
    }
};

MainWindowState StateOf(HWND window) {
    // The values must follow the order in which the members are declared. Comparing with FALSE
    // yields a real bool, as an int from these calls may not be narrowed to bool inside braces.
    return {e2e::WindowRect(window), IsWindowVisible(window) != FALSE,
            IsWindowEnabled(window) != FALSE, IsIconic(window) != FALSE, e2e::WindowText(window)};
}

// Lets GoogleTest print a readable state when a comparison fails. It finds the operator only
// because it stands in the same namespace as the struct.
std::ostream& operator<<(std::ostream& out, const MainWindowState& s) {
    return out << "{" << s.rect.left << "," << s.rect.top << "-" << s.rect.right << ","
               << s.rect.bottom << (s.visible ? " visible" : " hidden")
               << (s.enabled ? " enabled" : " disabled") << (s.iconic ? " minimized" : "") << " \""
               << s.caption << "\"}";
}

TEST(SystemMenu, EndsWithSeparatorAndTheAboutItem) {
    e2e::Program program;
    e2e::WindowProbe probe(program.MainWindow());
    const WindowProbeReport report = probe.Ask();

    // Fatal, because the next lines index the last two items and would reach before the array with
    // fewer.
    ASSERT_GE(report.menuItemCount, 2);
    const ProbedMenuItem& last = report.menuItems[report.menuItemCount - 1];
    const ProbedMenuItem& beforeLast = report.menuItems[report.menuItemCount - 2];
    EXPECT_TRUE(beforeLast.type & MFT_SEPARATOR) << "type " << beforeLast.type;
    EXPECT_EQ(last.id, kAboutCommand);
    // MFT_STRING is zero and cannot be tested for as a bit, so a text item is recognised by the
    // absence of the other kinds.
    EXPECT_EQ(last.type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW), 0u);
    EXPECT_EQ(std::wstring(last.text), kAboutItemText) << e2e::Utf8(last.text);
    int aboutItems = 0;
    for (int i = 0; i < report.menuItemCount; ++i)
        aboutItems += report.menuItems[i].id == kAboutCommand;
    EXPECT_EQ(aboutItems, 1);
}

TEST(WindowIcon, BigAndSmallAreTheProgramIconAtTheStandardSize) {
    e2e::Program program;
    e2e::WindowProbe probe(program.MainWindow());
    const WindowProbeReport report = probe.Ask();

    // Without this, a program with no icon would pass the next two checks, since zero handles
    // equal each other.
    ASSERT_NE(report.programIcon, 0u);
    EXPECT_EQ(report.bigIcon, report.programIcon);
    EXPECT_EQ(report.smallIcon, report.programIcon);
    EXPECT_EQ(report.bigIconWidth, report.systemIconWidth);
    EXPECT_EQ(report.bigIconHeight, report.systemIconHeight);
}

// The low four bits of a system command are the system's own: the whole range of the About
// item's command opens the box, the next command does not.
TEST(AboutBox, OpensForItsCommandWhateverTheLowFourBits) {
    struct Case {
        WPARAM command;
        bool opens;
    };
    // The first and last of the sixteen commands that share the upper bits, then the one after:
    // 0x001F without its low four bits is 0x0010, while 0x0020 stays 0x0020.
    const Case kCases[] = {{0x0010, true}, {0x001F, true}, {0x0020, false}};

    e2e::Program program;
    e2e::WindowProbe probe(program.MainWindow());
    for (const Case& c : kCases) {
        // The trace prints decimal numbers: 16, 31 and 32.
        SCOPED_TRACE("command " + std::to_string(c.command));
        program.SysCommand(c.command);
        if (c.opens) {
            HWND box = program.WaitForBox();
            EXPECT_EQ(e2e::WindowText(box), "バージョン情報 Vostrane");
            // The box has to go before the next round, because it keeps the main window disabled
            // while it is open.
            program.DismissBox(box);
        } else {
            // The probe's request queues behind the command, so once it is answered the
            // command has been handled.
            probe.Ask();
            // The main window is itself counted as a dialog, so one means that no box is open.
            EXPECT_EQ(program.CountVisibleDialogs(), 1);
            EXPECT_TRUE(IsWindowEnabled(program.MainWindow()));
        }
    }
}

TEST(AboutBox, ShowsIconNameVersionNoticeAndOkCentredOverTheMainWindow) {
    e2e::Program program;
    program.SysCommand(kAboutCommand);
    HWND box = program.WaitForBox();

    EXPECT_EQ(e2e::WindowText(box), "バージョン情報 Vostrane");
    EXPECT_FALSE(IsWindowEnabled(program.MainWindow())) << "the box is modal";
    EXPECT_EQ(GetWindow(box, GW_OWNER), program.MainWindow());

    std::vector<HWND> controls;
    // Visits the children in Z order, which for a dialog's controls is their order in the
    // template. The checks below rely on it: icon, name, notice, button.
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) controls.push_back(c);
    // Fatal, as the four entries are indexed from here on.
    ASSERT_EQ(controls.size(), 4u);

    HWND icon = controls[0];
    EXPECT_EQ(e2e::WindowClass(icon), "Static");
    // The mask is needed because the type of a static control is a number in the low bits of its
    // style, next to unrelated flags.
    EXPECT_EQ(GetWindowLongW(icon, GWL_STYLE) & SS_TYPEMASK, SS_ICON);
    EXPECT_NE(SendMessageW(icon, STM_GETICON, 0, 0), 0);
    // The control takes the icon's own size rather than the template's 20×20 units.
    const RECT iconRect = e2e::WindowRect(icon);
    EXPECT_EQ(iconRect.right - iconRect.left, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(iconRect.bottom - iconRect.top, GetSystemMetrics(SM_CYICON));

    EXPECT_EQ(e2e::WindowClass(controls[1]), "Static");
    EXPECT_EQ(e2e::WindowText(controls[1]), "Vostrane Version 1.0");
    EXPECT_EQ(e2e::WindowClass(controls[2]), "Static");
    const std::string notice = e2e::WindowText(controls[2]);
    EXPECT_NE(notice.find("Vostrane"), std::string::npos) << notice;
    EXPECT_EQ(e2e::WindowClass(controls[3]), "Button");
    EXPECT_EQ(GetDlgCtrlID(controls[3]), IDOK);
    EXPECT_EQ(e2e::WindowText(controls[3]), "OK");

    const RECT boxRect = e2e::WindowRect(box);
    const RECT mainRect = e2e::WindowRect(program.MainWindow());
    // Dividing by 2.0 keeps half pixels: edges at 101 and 300 give 200.5. The tolerance of one
    // pixel leaves room for the rounding of whole-pixel positions.
    EXPECT_NEAR((boxRect.left + boxRect.right) / 2.0, (mainRect.left + mainRect.right) / 2.0, 1.0);
    EXPECT_NEAR((boxRect.top + boxRect.bottom) / 2.0, (mainRect.top + mainRect.bottom) / 2.0, 1.0);
}

TEST(AboutBox, OkEscapeAndCloseButtonEachCloseItAndLeaveTheMainWindowAsItWas) {
    struct Way {
        const char* name;
        void (*close)(e2e::Program&, HWND box);
    };
    // The messages are posted, not sent, so the test does not wait inside the box's own handling.
    // Escape and the close button reach a dialog procedure as IDCANCEL, although this box has no
    // button with that id.
    const Way kWays[] = {
        {"OK",
         [](e2e::Program&, HWND box) { PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0); }},
        {"Escape", [](e2e::Program& program, HWND) { program.PressKey(VK_ESCAPE); }},
        {"close button",
         [](e2e::Program&, HWND box) { PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };

    e2e::Program program;
    // Taken once, before the first box, and compared after each way of closing, so that a small
    // shift left by one round cannot become the next round's starting point.
    const MainWindowState before = StateOf(program.MainWindow());
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        program.SysCommand(kAboutCommand);
        HWND box = program.WaitForBox();
        way.close(program, box);
        program.WaitUntilClosed(box);
        EXPECT_EQ(program.CountVisibleDialogs(), 1);
        // Closing the box must not end the program with it, as an Escape that also reached the
        // main dialog might.
        EXPECT_FALSE(program.HasExited());
        EXPECT_EQ(StateOf(program.MainWindow()), before);
    }
}

}  // namespace
