// The two batch commands, clicked in the real program, checked by its boxes and the files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_driver.h"
#include "expectations.h"

namespace {

using e2e::kConvertButton;
using e2e::kRevertButton;
using fixtures::Routed;
using fixtures::TreeFile;
using fixtures::Untouched;

class BatchCommands : public ::testing::Test {
protected:
    void WriteTree(const std::vector<TreeFile>& files, bool converted = false) {
        for (const TreeFile& file : files)
            tree.Write(file.path, converted ? file.converted : file.original);
    }

    void ExpectTree(const std::vector<TreeFile>& files, bool converted) {
        for (const TreeFile& file : files)
            EXPECT_EQ(tree.Read(file.path), converted ? file.converted : file.original)
                << file.path;
    }

    // Clicks a command button and answers its one box, which must report `count`.
    void RunCommand(e2e::Program& program, int button, int count) {
        program.Click(button);
        ExpectProgramBox(program.ReadAndDismissBox(), RewrittenMessage(count));
    }

    e2e::PrefixFavorites tree;
};

// Shortcuts at several depths, under both spellings of the extension and in a folder whose
// own name looks like a shortcut, among files that no command may touch.
const std::vector<TreeFile> kNestedTree = {
    Routed("top.url", "http://news.example.jp", "/index.html"),
    Routed("Shop\\catalog.URL", "http://shop.example.jp:8080", "/items?id=3"),
    {"Shop\\Deals\\Week 12\\sale.url",
     "[InternetShortcut]\r\nBASEURL=http://deals.example.jp/\r\n"
     "URL=http://deals.example.jp/w/12\r\n",
     "[InternetShortcut]\r\nBASEURL=http://deals.example.jp" + kNetworkSuffix +
         "/\r\n"
         "URL=http://deals.example.jp" +
         kNetworkSuffix + "/w/12\r\n"},
    Routed("old.url\\inside.url", "https://inside.example.jp", "/a//b"),
    Untouched("Shop\\help.url", Shortcut("ms-help://MS.VSCC/page.htm")),
    Untouched("Shop\\notes.txt", "URL=http://shop.example.jp/\r\n"),
    Untouched("Shop\\Deals\\sale.Url", Shortcut("http://deals.example.jp/")),
};
constexpr int kNestedTreeShortcutsToRoute = 4;

TEST_F(BatchCommands, ConvertRoutesEveryShortcutOnceAndRevertGivesTheBytesBack) {
    WriteTree(kNestedTree);
    const e2e::TreeContents before = tree.Contents();
    e2e::Program program;

    RunCommand(program, kConvertButton, kNestedTreeShortcutsToRoute);
    ExpectTree(kNestedTree, true);

    RunCommand(program, kConvertButton, 0);
    ExpectTree(kNestedTree, true);

    RunCommand(program, kRevertButton, kNestedTreeShortcutsToRoute);
    EXPECT_EQ(tree.Contents(), before);
}

// A user's own file named like a shortcut's temporary copy stays as it is: the rewrite of the
// shortcut makes its copy at another name, and the walk takes the file for a shortcut of its
// own, in which nothing changes.
TEST_F(BatchCommands, AUsersFileNamedLikeTheCopyIsKept) {
    const TreeFile c = Routed("c.url", "http://c.example.jp", "/");
    tree.Write(c.path, c.original);
    tree.Write("c.url.tmp", "the user's own notes\r\n");
    e2e::TreeContents expected = tree.Contents();
    expected[c.path] = c.converted;
    e2e::Program program;

    RunCommand(program, kConvertButton, 1);
    EXPECT_EQ(tree.Contents(), expected);
}

TEST_F(BatchCommands, RevertCountsOnlyShortcutsThatCarriedTheSuffix) {
    const std::vector<TreeFile> converted = {
        Routed("a.url", "http://a.example.jp", "/"),
        Routed("Sub\\Deeper\\b.url", "http://b.example.jp", "/x"),
    };
    const TreeFile plain = Untouched("Sub\\c.url", Shortcut("http://c.example.jp/"));
    WriteTree(converted, true);
    tree.Write(plain.path, plain.original);
    e2e::Program program;

    RunCommand(program, kRevertButton, 2);
    ExpectTree(converted, false);
    EXPECT_EQ(tree.Read(plain.path), plain.original);
}

TEST_F(BatchCommands, TreeWithoutShortcutsReportsZeroForEitherCommand) {
    tree.Write("readme.txt", "URL=http://example.jp/\r\n");
    tree.Write("Links\\page.lnk", "URL=http://example.jp/\r\n");
    tree.Write("Links\\mixed.uRL", Shortcut("http://example.jp/"));
    tree.MakeFolder("Empty");
    const e2e::TreeContents before = tree.Contents();
    e2e::Program program;

    for (int button : {kConvertButton, kRevertButton}) {
        SCOPED_TRACE(button == kConvertButton ? "convert" : "revert");
        RunCommand(program, button, 0);
        EXPECT_EQ(tree.Contents(), before);
    }
}

// In code page 932 the second byte of 表, ソ and 能 is 0x5C, the byte of '\'.
TEST_F(BatchCommands, FoldersWhoseNamesHoldBackslashTrailBytesAreWalked) {
    const std::string name = "Name=" + e2e::Cp932("表示ソフト能力") + "\r\n";
    const std::vector<TreeFile> files = {
        Routed("表示\\a.url", "http://a.example.jp", "/", name),
        Routed("表示\\ソフト\\b.url", "http://b.example.jp", "/", name),
        Routed("表示\\ソフト\\能力\\表.url", "http://c.example.jp", "/", name),
    };
    WriteTree(files);
    e2e::Program program;

    RunCommand(program, kConvertButton, 3);
    ExpectTree(files, true);
    RunCommand(program, kRevertButton, 3);
    ExpectTree(files, false);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

// Shortcuts that the convert command cannot rewrite, beside ordinary ones that it can: each is
// left as it was, and the result box counts them on a second line.
struct Unwritable {
    const char* name;
    std::vector<std::string> paths;
    bool readOnly;
};

void PrintTo(const Unwritable& kind, std::ostream* out) { *out << kind.name; }

class UnwritableShortcuts : public BatchCommands,
                            public ::testing::WithParamInterface<Unwritable> {};

TEST_P(UnwritableShortcuts, AreLeftWholeAndCountedOnASecondLine) {
    const std::vector<TreeFile> writable = {
        Routed("a.url", "http://a.example.jp", "/"),
        Routed("Sub\\b.url", "http://b.example.jp", "/"),
    };
    WriteTree(writable);
    for (const std::string& path : GetParam().paths) {
        tree.Write(path, Shortcut("http://unwritable.example.jp/"));
        if (GetParam().readOnly) tree.SetReadOnly(path, true);
    }
    e2e::TreeContents expected = tree.Contents();
    for (const TreeFile& file : writable) expected[file.path] = file.converted;
    e2e::Program program;

    program.Click(kConvertButton);
    const e2e::BoxReading box = program.ReadAndDismissBox();
    const std::vector<std::string> lines = {
        RewrittenMessage(static_cast<int>(writable.size())),
        std::to_string(GetParam().paths.size()) + " 個のファイルを書き換えられませんでした。"};
    EXPECT_EQ(Lines(box.text), lines);
    EXPECT_EQ(box.caption, "Vostrane");

    // Nothing appears beside them either: no copy left over, no file under another spelling.
    EXPECT_EQ(tree.Contents(), expected);
    for (const std::string& path : GetParam().paths)
        EXPECT_EQ(tree.IsReadOnly(path), GetParam().readOnly) << path;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnwritableShortcuts,
    ::testing::Values(
        Unwritable{"ReadOnly", {"Sub\\locked.url"}, true},
        // Names that code page 932 cannot spell: a narrow listing hands them over as "??.url"
        // or a best-fit spelling ("cafe.url"), and a narrow path built from that opens
        // nothing.
        Unwritable{"NamedOutsideCodePage932", {"한국.url", "Sub\\café.url"}, false}),
    [](const ::testing::TestParamInfo<Unwritable>& info) { return std::string(info.param.name); });

TEST_F(BatchCommands, FailedFavoritesLookupShowsTwoBoxesAndTouchesNothing) {
    // LF line ends: any rewrite, even one that changes no address, would show in the bytes.
    tree.Write("a.url", "[InternetShortcut]\nURL=http://a.example.jp/\n");
    tree.Write("Sub\\b.url",
               "[InternetShortcut]\nURL=http://b.example.jp" + kNetworkSuffix + "/\n");
    const e2e::TreeContents before = tree.Contents();
    e2e::FavoritesLookupBreak lookupBreak;
    e2e::Program program;

    for (int button : {kConvertButton, kRevertButton}) {
        SCOPED_TRACE(button == kConvertButton ? "convert" : "revert");
        program.Click(button);
        ExpectProgramBox(program.ReadAndDismissBox(), "お気に入りフォルダ取得失敗!");
        ExpectProgramBox(program.ReadAndDismissBox(), RewrittenMessage(0));
        EXPECT_EQ(tree.Contents(), before);
        EXPECT_EQ(::GetFileAttributesW(lookupBreak.Target().c_str()), INVALID_FILE_ATTRIBUTES);
    }
    // Only the main window is left: no third box follows.
    ::Sleep(200);
    EXPECT_EQ(program.CountVisibleDialogs(), 1);
}

// Measures what a user waits for with a large Favorites folder: from the click to the box.
TEST_F(BatchCommands, ThousandShortcutsInTenFolders) {
    constexpr int kFolders = 10;
    constexpr int kFilesPerFolder = 100;
    for (int folder = 0; folder < kFolders; ++folder)
        for (int file = 0; file < kFilesPerFolder; ++file)
            tree.Write(
                "Folder " + std::to_string(folder) + "\\site " + std::to_string(file) + ".url",
                Shortcut("http://site" + std::to_string(file) + ".example.jp/page.html"));
    e2e::Program program;

    for (int button : {kConvertButton, kRevertButton}) {
        const char* name = button == kConvertButton ? "convert" : "revert";
        SCOPED_TRACE(name);
        const auto clicked = std::chrono::steady_clock::now();
        program.Click(button);
        const HWND box = program.WaitForBox(60000);
        const auto shown = std::chrono::steady_clock::now();
        ExpectProgramBox(program.ReadBox(box), RewrittenMessage(kFolders * kFilesPerFolder));
        program.DismissBox(box);

        const long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(shown - clicked).count();
        std::printf("%s of %d shortcuts: %lld ms from the click to the result box\n", name,
                    kFolders * kFilesPerFolder, ms);
        RecordProperty(std::string(name) + "_ms", static_cast<int>(ms));
    }
    EXPECT_EQ(tree.Read("Folder 9\\site 99.url"), Shortcut("http://site99.example.jp/page.html"));
}

}  // namespace
