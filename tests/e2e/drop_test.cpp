// Files dropped on the running program the way a user drops them: through X11 drag-and-drop,
// which Wine turns into a real WM_DROPFILES for the main window. Every dropped shortcut is
// toggled on its own and reported in a box of its own, in the order of the drop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e_driver.h"
#include "expectations.h"

namespace {

const std::string kConverted = "Mirel化しました : ";
const std::string kReverted = "非Mirel化しました : ";
const std::string kConvertFailed = "Mirel化できませんでした : ";

const std::string kPlain =
    "[InternetShortcut]\r\nURL=http://www.example.com/news/index.html\r\nIconIndex=0\r\n";

std::string Routed() {
    return "[InternetShortcut]\r\nURL=http://www.example.com" + kNetworkSuffix +
           "/news/index.html\r\nIconIndex=0\r\n";
}

class DroppedFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!e2e::CanDrop())
            GTEST_SKIP() << "the drag-and-drop source is not built (VOSTRANE_XDND_DROP)";
        m_program = std::make_unique<e2e::Program>();
    }

    std::string Path(const std::string& name) const { return e2e::Utf8(m_tree.FullPath(name)); }

    // Drops files of the Favorites tree, in this order, on the main window.
    void Drop(const std::vector<std::string>& names) {
        std::vector<std::wstring> paths;
        for (const std::string& name : names) paths.push_back(m_tree.FullPath(name));
        m_program->Drop(paths);
    }

    // Reads and closes `count` boxes in the order they come, then checks that no further box
    // follows them.
    std::vector<e2e::BoxReading> DismissBoxes(size_t count) {
        std::vector<e2e::BoxReading> boxes;
        for (size_t i = 0; i < count; ++i) boxes.push_back(m_program->ReadAndDismissBox());
        // The handler runs on the window's thread, so a message sent to the window comes back
        // only after the handler has returned or while its next box is open.
        DWORD_PTR result = 0;
        EXPECT_NE(::SendMessageTimeoutW(m_program->MainWindow(), WM_NULL, 0, 0, SMTO_NORMAL, 10000,
                                        &result),
                  0)
            << "the program stopped answering";
        EXPECT_EQ(m_program->CountVisibleDialogs(), 1) << "a box beyond the expected " << count;
        return boxes;
    }

    static std::vector<std::string> Texts(const std::vector<e2e::BoxReading>& boxes) {
        std::vector<std::string> texts;
        for (const e2e::BoxReading& box : boxes) texts.push_back(box.text);
        return texts;
    }

    e2e::PrefixFavorites m_tree;
    std::unique_ptr<e2e::Program> m_program;
};

TEST_F(DroppedFilesTest, EachDropTogglesTheShortcutWithOneBox) {
    m_tree.Write("news.url", kPlain);
    const struct {
        const std::string& text;
        std::string bytes;
    } rounds[] = {{kConverted, Routed()}, {kReverted, kPlain}, {kConverted, Routed()}};
    for (const auto& round : rounds) {
        Drop({"news.url"});
        const std::vector<e2e::BoxReading> boxes = DismissBoxes(1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, round.text + Path("news.url"));
        EXPECT_EQ(boxes[0].caption, "Vostrane");
        EXPECT_EQ(boxes[0].icon, e2e::StandardIcon::Exclamation) << e2e::ToString(boxes[0].icon);
        EXPECT_EQ(m_tree.Read("news.url"), round.bytes);
    }
}

// Names chosen so that the drop order is not the alphabetical one.
TEST_F(DroppedFilesTest, FilesDroppedTogetherAreToggledEachInDropOrder) {
    m_tree.Write("z-routed.url", Routed());
    m_tree.Write("a-plain.url", kPlain);

    Drop({"z-routed.url", "a-plain.url"});

    EXPECT_EQ(Texts(DismissBoxes(2)), (std::vector<std::string>{kReverted + Path("z-routed.url"),
                                                                kConverted + Path("a-plain.url")}));
    EXPECT_EQ(m_tree.Read("z-routed.url"), kPlain);
    EXPECT_EQ(m_tree.Read("a-plain.url"), Routed());
}

// Only ".url" or ".URL" anywhere in the path make a shortcut; the others get no box and no
// change, and the drop ends without a summary. Names differing only in case live in folders
// of their own: the file system does not tell them apart.
TEST_F(DroppedFilesTest, OnlyShortcutPathsAreHandledAndNoSummaryFollows) {
    const std::vector<std::string> dropped = {"a.url", "upper\\a.Url", "b.URL",
                                              "a.lnk", "mixed\\a.uRL", "notes.url.txt"};
    for (const std::string& name : dropped) m_tree.Write(name, kPlain);
    e2e::TreeContents expected = m_tree.Contents();
    for (const char* handled : {"a.url", "b.URL", "notes.url.txt"}) expected[handled] = Routed();

    Drop(dropped);

    EXPECT_EQ(Texts(DismissBoxes(3)),
              (std::vector<std::string>{kConverted + Path("a.url"), kConverted + Path("b.URL"),
                                        kConverted + Path("notes.url.txt")}));
    EXPECT_EQ(m_tree.Contents(), expected);
}

// The folder's name passes the shortcut test, but a folder is never entered and cannot be
// rewritten: the box says so, and nothing inside it or beside it changes.
TEST_F(DroppedFilesTest, DroppedFolderIsReportedAsNotConvertedAndLeftAlone) {
    m_tree.Write("links.url\\inside.url", kPlain);
    const e2e::TreeContents before = m_tree.Contents();

    Drop({"links.url"});

    EXPECT_EQ(Texts(DismissBoxes(1)), std::vector<std::string>{kConvertFailed + Path("links.url")});
    EXPECT_EQ(m_tree.Contents(), before);
}

// 表 and ソ end in the byte of '\' in code page 932: a path handled as single bytes
// anywhere on the way would be cut there.
TEST_F(DroppedFilesTest, JapaneseNamesWithBlanksArriveWhole) {
    const std::string name = "表示 ソフト\\日本語 の サイト.url";
    m_tree.Write(name, kPlain);

    Drop({name});

    EXPECT_EQ(Texts(DismissBoxes(1)), std::vector<std::string>{kConverted + Path(name)});
    EXPECT_EQ(m_tree.Read(name), Routed());
}

// A drop raises the rewritten-files counter too; the next batch command still reports only
// the files that it changed itself.
TEST_F(DroppedFilesTest, DropBetweenBatchCommandsLeavesTheNextCountAlone) {
    m_tree.Write("one.url", kPlain);
    m_tree.Write("deep\\two.url", kPlain);

    m_program->Click(e2e::kConvertButton);
    EXPECT_EQ(Texts(DismissBoxes(1)), std::vector<std::string>{"2 個のURLを書き換えました。"});

    Drop({"one.url"});
    EXPECT_EQ(Texts(DismissBoxes(1)), std::vector<std::string>{kReverted + Path("one.url")});

    m_program->Click(e2e::kRevertButton);
    EXPECT_EQ(Texts(DismissBoxes(1)), std::vector<std::string>{"1 個のURLを書き換えました。"});
    EXPECT_EQ(m_tree.Read("one.url"), kPlain);
    EXPECT_EQ(m_tree.Read("deep\\two.url"), kPlain);
}

}  // namespace
