// The main window as a user meets it: how it looks, where it opens, and its keys.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "e2e_driver.h"
#include "expectations.h"

namespace {

using e2e::kConvertButton;
using e2e::kExitButton;
using e2e::kRevertButton;

TEST(MainWindow, OpensCaptionedAndCentredOnTheWorkAreaWithItsThreeButtons) {
    e2e::Program program;
    const HWND window = program.MainWindow();
    EXPECT_EQ(e2e::WindowText(window), "Vostrane Ver 0.02");

    const struct {
        int id;
        const char* text;
    } buttons[] = {
        {kConvertButton, "Mirel化"},
        {kRevertButton, "非Mirel化"},
        {kExitButton, "終了"},
    };
    LONG previousTop = -1;
    for (const auto& button : buttons) {
        const HWND control = ::GetDlgItem(window, button.id);
        ASSERT_NE(control, nullptr) << "button " << button.id;
        EXPECT_EQ(e2e::WindowText(control), button.text);
        // One under the other in this order.
        EXPECT_GT(e2e::WindowRect(control).top, previousTop) << button.text;
        previousTop = e2e::WindowRect(control).top;
    }

    const RECT area = e2e::WorkArea();
    const RECT rect = e2e::WindowRect(window);
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    EXPECT_NEAR(rect.left, (area.left + area.right) / 2 - width / 2, 1);
    EXPECT_NEAR(rect.top, (area.top + area.bottom) / 2 - height / 2, 1);
}

class MainWindowKeys : public ::testing::Test {
protected:
    void SetUp() override { tree.Write("a.url", kPlain); }

    const std::string kPlain = Shortcut("http://a.example.jp/");
    e2e::PrefixFavorites tree;
};

TEST_F(MainWindowKeys, EnterRightAfterStartRunsConvert) {
    e2e::Program program;
    program.PressKey(VK_RETURN);
    ExpectProgramBox(program.ReadAndDismissBox(), RewrittenMessage(1));
    EXPECT_EQ(tree.Read("a.url"), Shortcut("http://a.example.jp" + kNetworkSuffix + "/"));
}

// The ways out of the program; none of them may run a command on the way.
struct Ending {
    const char* name;
    std::function<void(e2e::Program&)> act;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class ProgramEnds : public MainWindowKeys, public ::testing::WithParamInterface<Ending> {};

TEST_P(ProgramEnds, WithoutTouchingTheFavorites) {
    e2e::Program program;
    GetParam().act(program);
    EXPECT_EQ(program.WaitForExit(5000), 0u);
    EXPECT_EQ(tree.Read("a.url"), kPlain);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ProgramEnds,
    ::testing::Values(
        Ending{"EscapeKey", [](e2e::Program& p) { p.PressKey(VK_ESCAPE); }},
        Ending{"CloseBox", [](e2e::Program& p) { p.SysCommand(SC_CLOSE); }},
        Ending{"AltF4", [](e2e::Program& p) { p.PressAltKey(VK_F4); }},
        Ending{"ExitButton", [](e2e::Program& p) { p.Click(kExitButton); }},
        // Tab order is convert, exit, revert: one Tab puts the focus on the exit button.
        Ending{"TabThenEnter",
               [](e2e::Program& p) {
                   p.PressKey(VK_TAB);
                   p.WaitForFocus(kExitButton);
                   p.PressKey(VK_RETURN);
               }}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace
