// The tree walk and the folder listing on real trees.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "vostrane/rewriter.h"
#include "vostrane/os/folder_listing.h"
#include "generated_tree.h"
#include "test_tree.h"

namespace {

constexpr vostrane::Direction Convert = vostrane::Direction::Convert;
constexpr vostrane::Direction Revert = vostrane::Direction::Revert;

const std::string kPlain = "URL=http://h/\n";
const std::string kReverted = "URL=http://h/\r\n";
std::string Converted() { return "URL=http://h" + fixtures::kNetworkSuffix + "/\r\n"; }

// Files that pass the shortcut-file test, wherever they stand; ".url" in a folder's name counts
// for everything below it, and a copy left behind by an interrupted rewrite is one too.
const char* const kShortcutFiles[] = {
    "a.url",
    "b.URL",
    "c.url.bak",
    "orphan.url.tmp",
    ".hidden.url",
    "sub/g.url",
    "sub/deeper/h.url",
    ".hidden/j.url",
    "my.url/i.url",
    "my.url/readme.txt",
    "\xE8\xA1\xA8/\xE3\x82\xBD.url",  // 表/ソ.url
};
const char* const kOtherFiles[] = {"d.Url", "e.uRL", "f.lnk", "sub/notes.txt"};
// The console program's among all of them: only files whose own name ends in ".url", in any
// case.
const char* const kFilesNamedUrl[] = {
    "a.url",
    "b.URL",
    ".hidden.url",
    "sub/g.url",
    "sub/deeper/h.url",
    ".hidden/j.url",
    "my.url/i.url",
    "\xE8\xA1\xA8/\xE3\x82\xBD.url",
    "d.Url",
    "e.uRL",
};

void BuildFavorites(TestTree& tree) {
    for (const char* folder : {"sub", "sub/deeper", ".hidden", "my.url", "empty", "\xE8\xA1\xA8"})
        tree.MakeFolder(folder);
    for (const char* file : kShortcutFiles) tree.Write(file, kPlain);
    for (const char* file : kOtherFiles) tree.Write(file, kPlain);
    tree.SetHidden(".hidden");
    tree.SetHidden(".hidden.url");
}

TEST(RewriteTree, AFolderWithOrWithoutSeparatorsBehindItReachesTheSameFiles) {
    TestTree tree;
    BuildFavorites(tree);
    vostrane::Rewriter rewriter;
    const int shortcutCount = static_cast<int>(std::size(kShortcutFiles));

    vostrane::BatchTotals totals = rewriter.RewriteFolder(tree.Root(), Convert);
    EXPECT_EQ(totals.failed, 0);
    EXPECT_EQ(totals.changed, shortcutCount);
    for (const char* file : kShortcutFiles) EXPECT_EQ(tree.Read(file), Converted()) << file;
    for (const char* file : kOtherFiles) EXPECT_EQ(tree.Read(file), kPlain) << file;

    totals = rewriter.RewriteFolder(tree.Root(), Convert);
    EXPECT_EQ(totals.failed, 0);
    EXPECT_EQ(totals.changed, 0);
    EXPECT_EQ(totals.unchanged, shortcutCount);

    totals = rewriter.RewriteFolder(tree.Root(), Revert);
    EXPECT_EQ(totals.failed, 0);
    EXPECT_EQ(totals.changed, shortcutCount);
    for (const char* file : kShortcutFiles) EXPECT_EQ(tree.Read(file), kReverted) << file;
    for (const char* file : kOtherFiles) EXPECT_EQ(tree.Read(file), kPlain) << file;

    // As a shell completes a folder's name; once doubled. 表 ends in the byte 0x5C in code page
    // 932, but not in the UTF-8 that paths are held in.
    const char separator = kSeparator;
    totals = rewriter.RewriteFolder(tree.Root() + separator, Convert);
    EXPECT_EQ(totals.changed, shortcutCount);
    for (const char* file : kShortcutFiles) EXPECT_EQ(tree.Read(file), Converted()) << file;
    EXPECT_EQ(rewriter.RewriteFolder(tree.Path("sub") + separator + separator, Revert).changed, 2);
    EXPECT_EQ(tree.Read("sub/deeper/h.url"), kReverted);
    EXPECT_EQ(rewriter.RewriteFolder(tree.Path("\xE8\xA1\xA8"), Revert).changed, 1);
    EXPECT_EQ(rewriter.RewriteFolder(tree.Path("\xE8\xA1\xA8") + separator, Convert).changed, 1);
    EXPECT_EQ(tree.Read("\xE8\xA1\xA8/\xE3\x82\xBD.url"), Converted());
    EXPECT_EQ(tree.Read("a.url"), Converted());
}

TEST(RewriteTree, TheConsoleTakesOnlyFilesNamedDotUrlInAnyCase) {
    TestTree tree;
    BuildFavorites(tree);
    const std::vector<std::string> before = tree.Files();
    vostrane::Rewriter rewriter;
    rewriter.SetPolicy(vostrane::RewritePolicy::Console);
    const vostrane::BatchTotals totals = rewriter.RewriteFolder(tree.Root(), Convert);
    EXPECT_EQ(totals.failed, 0);
    EXPECT_EQ(totals.changed, static_cast<int>(std::size(kFilesNamedUrl)));
    std::map<std::string, std::string> expected;
    for (const std::string& file : before) expected[file] = kPlain;
    for (const char* file : kFilesNamedUrl) expected[file] = Converted();
    for (const auto& [file, bytes] : expected) EXPECT_EQ(tree.Read(file), bytes) << file;
    EXPECT_EQ(tree.Files(), before);
}

TEST(RewriteTree, AFolderThatIsNotThereOrIsAFileWalksNothing) {
    TestTree tree;
    BuildFavorites(tree);
    vostrane::Rewriter rewriter;
    for (const std::string& nothing : {tree.Path("missing"), tree.Path("sub/g.url")}) {
        const vostrane::BatchTotals totals = rewriter.RewriteFolder(nothing, Convert);
        EXPECT_EQ(totals.changed + totals.unchanged + totals.notText + totals.failed, 0);
    }
    EXPECT_EQ(tree.Read("sub/g.url"), kPlain);
}

// Shortcut files as users name them, in many scripts; the code page 932 names end in the byte
// 0x5C there. The console reaches every one; the window, whose paths are in the ANSI code page,
// only those it can spell, and counts the others as not rewritten.
TEST(RewriteTree, NamesInAnyScriptAreRewrittenByTheConsoleAndByTheWindowWhereItCanSpellThem) {
    struct Name {
        const char* path;
        bool inCodePage932;
    };
    const Name kNames[] = {
        {"caf\xC3\xA9.url", false},                                // café
        {"\xED\x95\x9C\xEA\xB5\xAD.url", false},                   // 한국
        {"\xF0\x9F\x8E\x84.url", false},                           // 🎄, beyond the BMP
        {"\xE8\xA1\xA8.url", true},                                // 表
        {"\xE3\x82\xBD/\xE8\x83\xBD.url", true},                   // ソ/能
        {"\xE8\xA1\xA8/caf\xC3\xA9 \xF0\x9F\x8E\x84.url", false},  // 表/café 🎄
    };
    for (const auto policy : {vostrane::RewritePolicy::Window, vostrane::RewritePolicy::Console}) {
        const bool window = policy == vostrane::RewritePolicy::Window;
        SCOPED_TRACE(window ? "window" : "console");
        TestTree tree;
        tree.MakeFolder("\xE3\x82\xBD");
        tree.MakeFolder("\xE8\xA1\xA8");
        for (const Name& name : kNames) tree.Write(name.path, kPlain);
        vostrane::Rewriter rewriter;
        rewriter.SetPolicy(policy);
        const vostrane::BatchTotals totals = rewriter.RewriteFolder(tree.Root(), Convert);
        int refused = 0;
        for (const Name& name : kNames) {
#ifdef _WIN32
            const bool reached = !window || name.inCodePage932;
#else
            const bool reached = true;
#endif
            refused += reached ? 0 : 1;
            EXPECT_EQ(tree.Read(name.path), reached ? Converted() : kPlain) << name.path;
        }
        EXPECT_EQ(totals.failed, refused);
        EXPECT_EQ(totals.changed, static_cast<int>(std::size(kNames)) - refused);
    }
}

// Remembers the folders a walk refused, and why.
struct RefusedFolders : vostrane::WalkObserver {
    void FolderRefused(const std::string& folder, vostrane::Reason failure) override {
        refused[folder] = failure;
    }
    std::map<std::string, vostrane::Reason> refused;
};

// A tree far deeper than the 260 bytes that Windows' narrow calls stop at is walked to its
// end on every system, by the window and the console alike.
TEST(RewriteTree, ATreeDeeperThanTheNarrowCallsReachIsWalkedToItsEnd) {
    TestTree tree;
    const std::string level(100, 'x');
    std::string deep;
    for (int depth = 0; depth < 4; ++depth) {
        deep += (deep.empty() ? "" : "/") + level;
        tree.MakeFolder(deep);
    }
    const std::string file = deep + "/\xE8\xA1\xA8.url";
    ASSERT_GT(tree.Path(file).size(), 400u);

    for (const auto policy : {vostrane::RewritePolicy::Window, vostrane::RewritePolicy::Console}) {
        SCOPED_TRACE(policy == vostrane::RewritePolicy::Window ? "window" : "console");
        tree.Write(file, kPlain);
        vostrane::Rewriter rewriter;
        rewriter.SetPolicy(policy);
        RefusedFolders observer;
        rewriter.SetObserver(&observer);
        const vostrane::BatchTotals totals = rewriter.RewriteFolder(tree.Root(), Convert);
        EXPECT_EQ(totals.changed, 1);
        EXPECT_EQ(totals.failed, 0);
        EXPECT_TRUE(observer.refused.empty());
        EXPECT_EQ(tree.Read(file), Converted());
        EXPECT_EQ(tree.Files(), std::vector<std::string>{file});
    }
}

// Moves the other of two siblings "a" and "b" (folders, or shortcut files) away as soon as the
// walk reaches one of them: a folder once it is entered, a file once it is rewritten.
struct Saboteur : RefusedFolders {
    Saboteur(const TestTree& tree, bool folders, const std::string& suffix)
        : root(tree.Root()),
          a(tree.Path("a" + suffix)),
          b(tree.Path("b" + suffix)),
          folders(folders) {}
    void FolderEntered(const vostrane::fs::Folder& folder) override {
        if (folders && folder.Path() != root) MoveSibling(folder.Path());
    }
    void ShortcutRewritten(const std::string& path,
                           const vostrane::RewriteResult& result) override {
        told[path] = result.failure;
        if (!folders) MoveSibling(path);
    }
    void MoveSibling(const std::string& reached) {
        if (!moved.empty()) return;
        moved = reached == a ? b : a;
        ASSERT_EQ(std::rename(moved.c_str(), (root + kSeparator + "moved").c_str()), 0);
    }
    const std::string root, a, b;
    const bool folders;
    std::string moved;
    std::map<std::string, vostrane::Reason> told;  // the shortcut files
};

// Renamed after the walk listed it, a folder (and all below it) or a file is named by the
// console and passed over in silence by the window. A small folder's listing is read in one
// go, so that what was listed stays listed.
TEST(RewriteTree, WhatVanishesAfterItWasListedIsNamedByTheConsoleOnly) {
    using Told = std::map<std::string, vostrane::Reason>;
    for (const bool folders : {true, false}) {
        for (const auto policy :
             {vostrane::RewritePolicy::Window, vostrane::RewritePolicy::Console}) {
            const bool console = policy == vostrane::RewritePolicy::Console;
            SCOPED_TRACE(std::string(folders ? "a folder" : "a file") +
                         (console ? ", console" : ", window"));
            TestTree tree;
            if (folders) {
                for (const char* folder : {"a", "b"}) tree.MakeFolder(folder);
                for (const char* file : {"a/s.url", "b/s.url"}) tree.Write(file, kPlain);
            } else {
                for (const char* file : {"a.url", "b.url"}) tree.Write(file, kPlain);
            }
            Saboteur saboteur(tree, folders, folders ? "" : ".url");
            vostrane::Rewriter rewriter;
            rewriter.SetPolicy(policy);
            rewriter.SetObserver(&saboteur);
            const vostrane::BatchTotals totals = rewriter.RewriteFolder(tree.Root(), Convert);
            ASSERT_FALSE(saboteur.moved.empty());
            const std::string reached = saboteur.moved == saboteur.a ? saboteur.b : saboteur.a;
            EXPECT_EQ(totals.changed, 1);
            EXPECT_EQ(totals.failed, console ? 1 : 0);
            const Told vanished =
                console ? Told{{saboteur.moved, vostrane::Reason::Vanished}} : Told{};
            if (folders) {
                EXPECT_EQ(saboteur.refused, vanished);
                EXPECT_EQ(saboteur.told,
                          (Told{{reached + kSeparator + "s.url", vostrane::Reason::None}}));
            } else {
                Told files = vanished;
                files[reached] = vostrane::Reason::None;
                EXPECT_TRUE(saboteur.refused.empty());
                EXPECT_EQ(saboteur.told, files);
            }
        }
    }
}

TEST(RewriteTree, CountsFilesThatCouldNotBeRewritten) {
    TestTree tree;
    tree.MakeFolder("sub");
    tree.Write("sub/ok.url", kPlain);
    tree.Write("sub/binary.url", std::string("\0\0", 2));  // left alone, but no failure
    tree.Write("sub/stuck.url", kPlain);
    tree.SetReadOnly("sub/stuck.url", true);
    vostrane::Rewriter rewriter;
    const vostrane::BatchTotals totals = rewriter.RewriteFolder(tree.Root(), Convert);
    EXPECT_EQ(totals.failed, 1);
    EXPECT_EQ(totals.changed, 1);
    EXPECT_EQ(totals.notText, 1);
    EXPECT_EQ(tree.Read("sub/stuck.url"), kPlain);
    EXPECT_EQ(tree.Read("sub/ok.url"), Converted());
}

TEST(FolderListing, ListsEveryEntryButTheDotsAndDescribesOneByItsPath) {
    TestTree tree;
    tree.MakeFolder("sub");
    tree.MakeFolder("sub/inner");
    tree.Write("sub/a", "");
    tree.Write("sub/.b", "");
    vostrane::fs::Folder folder;
    ASSERT_EQ(folder.Open(tree.Path("sub")), vostrane::fs::OpenStatus::Opened);
    vostrane::fs::FolderListing listing(folder);
    std::map<std::string, bool> seen;  // name -> is a folder
    while (listing.Next()) seen[listing.Name()] = listing.Entry().isDirectory;
    EXPECT_FALSE(listing.Failed());
    EXPECT_EQ(seen, (std::map<std::string, bool>{{".b", false}, {"a", false}, {"inner", true}}));

    std::string name;
    vostrane::fs::ListedEntry entry;
    ASSERT_TRUE(vostrane::fs::DescribeEntry(tree.Path("sub"), name, entry));
    EXPECT_EQ(name, "sub");
    EXPECT_TRUE(entry.isDirectory);
    EXPECT_FALSE(vostrane::fs::DescribeEntry(tree.Path("missing"), name, entry));
}

}  // namespace
