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

using vostrane::kAllEntriesPattern;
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
    "\x95\x5c/\x83\x5c.url",
};
const char* const kOtherFiles[] = {"d.Url", "e.uRL", "f.lnk", "sub/notes.txt"};
// The console program's among all of them: only files whose own name ends in ".url", in any
// case.
const char* const kFilesNamedUrl[] = {
    "a.url",         "b.URL",        ".hidden.url",           "sub/g.url", "sub/deeper/h.url",
    ".hidden/j.url", "my.url/i.url", "\x95\x5c/\x83\x5c.url", "d.Url",     "e.uRL",
};

void BuildFavorites(TestTree& tree) {
    for (const char* folder : {"sub", "sub/deeper", ".hidden", "my.url", "empty", "\x95\x5c"})
        tree.MakeFolder(folder);
    for (const char* file : kShortcutFiles) tree.Write(file, kPlain);
    for (const char* file : kOtherFiles) tree.Write(file, kPlain);
    tree.SetHidden(".hidden");
    tree.SetHidden(".hidden.url");
}

TEST(RewriteTree, AllEntriesPatternBareFolderAndTrailingSeparatorReachTheSameFiles) {
    TestTree tree;
    BuildFavorites(tree);
    vostrane::Rewriter rewriter;
    const int shortcutCount = static_cast<int>(std::size(kShortcutFiles));

    vostrane::BatchTotals totals = rewriter.RewriteTree(tree.Root() + kAllEntriesPattern, Convert);
    EXPECT_EQ(totals.failed, 0);
    EXPECT_EQ(totals.changed, shortcutCount);
    for (const char* file : kShortcutFiles) EXPECT_EQ(tree.Read(file), Converted()) << file;
    for (const char* file : kOtherFiles) EXPECT_EQ(tree.Read(file), kPlain) << file;

    totals = rewriter.RewriteTree(tree.Root() + kAllEntriesPattern, Convert);
    EXPECT_EQ(totals.failed, 0);
    EXPECT_EQ(totals.changed, 0);
    EXPECT_EQ(totals.unchanged, shortcutCount);

    totals = rewriter.RewriteTree(tree.Root(), Revert);
    EXPECT_EQ(totals.failed, 0);
    EXPECT_EQ(totals.changed, shortcutCount);
    for (const char* file : kShortcutFiles) EXPECT_EQ(tree.Read(file), kReverted) << file;
    for (const char* file : kOtherFiles) EXPECT_EQ(tree.Read(file), kPlain) << file;

    // As a shell completes a folder's name; once doubled. The folder "\x95\x5c" ends in the
    // trail byte 0x5C of a double-byte character, which names no separator.
    const char separator = kAllEntriesPattern[0];
    totals = rewriter.RewriteTree(tree.Root() + separator, Convert);
    EXPECT_EQ(totals.changed, shortcutCount);
    for (const char* file : kShortcutFiles) EXPECT_EQ(tree.Read(file), Converted()) << file;
    EXPECT_EQ(rewriter.RewriteTree(tree.Path("sub") + separator + separator, Revert).changed, 2);
    EXPECT_EQ(tree.Read("sub/deeper/h.url"), kReverted);
    EXPECT_EQ(rewriter.RewriteTree(tree.Path("\x95\x5c"), Revert).changed, 1);
    EXPECT_EQ(rewriter.RewriteTree(tree.Path("\x95\x5c") + separator, Convert).changed, 1);
    EXPECT_EQ(tree.Read("\x95\x5c/\x83\x5c.url"), Converted());
    EXPECT_EQ(tree.Read("a.url"), Converted());
}

TEST(RewriteTree, TheConsoleTakesOnlyFilesNamedDotUrlInAnyCase) {
    TestTree tree;
    BuildFavorites(tree);
    const std::vector<std::string> before = tree.Files();
    vostrane::Rewriter rewriter;
    rewriter.SetPolicy(vostrane::RewritePolicy::Console);
    const vostrane::BatchTotals totals = rewriter.RewriteTree(tree.Root(), Convert);
    EXPECT_EQ(totals.failed, 0);
    EXPECT_EQ(totals.changed, static_cast<int>(std::size(kFilesNamedUrl)));
    std::map<std::string, std::string> expected;
    for (const std::string& file : before) expected[file] = kPlain;
    for (const char* file : kFilesNamedUrl) expected[file] = Converted();
    for (const auto& [file, bytes] : expected) EXPECT_EQ(tree.Read(file), bytes) << file;
    EXPECT_EQ(tree.Files(), before);
}

TEST(RewriteTree, SingleFilePatternHandlesThatFileAlone) {
    TestTree tree;
    BuildFavorites(tree);
    vostrane::Rewriter rewriter;
    EXPECT_EQ(rewriter.RewriteTree(tree.Path("sub/g.url"), Convert).changed, 1);
    EXPECT_EQ(tree.Read("sub/g.url"), Converted());
    EXPECT_EQ(tree.Read("sub/deeper/h.url"), kPlain);

    for (const std::string& nothing :
         {tree.Path("missing") + kAllEntriesPattern, tree.Path("missing.url")}) {
        const vostrane::BatchTotals totals = rewriter.RewriteTree(nothing, Convert);
        EXPECT_EQ(totals.changed + totals.unchanged + totals.notText + totals.failed, 0);
    }
}

// Remembers the folders a walk refused, and why.
struct RefusedFolders : vostrane::WalkObserver {
    void FolderRefused(const std::string& folder, vostrane::Reason failure) override {
        refused[folder] = failure;
    }
    std::map<std::string, vostrane::Reason> refused;
};

// A folder whose all-entries pattern reaches 260 bytes: natively walked like any other, since
// folders are opened relative to their parent; on Windows, whose narrow calls stop there, passed
// over by the window as it always was, and named by the console.
TEST(RewriteTree, AFolderWhosePatternReachesTheLimitIsWalkedNativelyAndNamedOnWindows) {
    constexpr std::size_t kWindowsLimit = 260;
    TestTree tree;
    const std::size_t fixed = tree.Root().size() + 1 + std::string(kAllEntriesPattern).size();
    ASSERT_LT(fixed, kWindowsLimit);
    const std::string tooLong(kWindowsLimit - fixed, 'x');
    ASSERT_EQ((tree.Path(tooLong) + kAllEntriesPattern).size(), kWindowsLimit);
    tree.MakeFolder(tooLong);
    tree.MakeFolder("s");
    tree.Write(tooLong + "/a.url", kPlain);
    tree.Write("s/a.url", kPlain);

    for (const auto policy : {vostrane::RewritePolicy::Window, vostrane::RewritePolicy::Console}) {
        SCOPED_TRACE(policy == vostrane::RewritePolicy::Window ? "window" : "console");
        tree.Write(tooLong + "/a.url", kPlain);
        tree.Write("s/a.url", kPlain);
        vostrane::Rewriter rewriter;
        rewriter.SetPolicy(policy);
        RefusedFolders observer;
        rewriter.SetObserver(&observer);
        const vostrane::BatchTotals totals =
            rewriter.RewriteTree(tree.Root() + kAllEntriesPattern, Convert);
        EXPECT_EQ(tree.Read("s/a.url"), Converted());
#ifdef _WIN32
        const bool named = policy == vostrane::RewritePolicy::Console;
        EXPECT_EQ(totals.changed, 1);
        EXPECT_EQ(totals.failed, named ? 1 : 0);
        EXPECT_EQ(tree.Read(tooLong + "/a.url"), kPlain);
        using Refused = std::map<std::string, vostrane::Reason>;
        const Refused refused =
            named ? Refused{{tree.Path(tooLong), vostrane::Reason::PathTooLong}} : Refused{};
        EXPECT_EQ(observer.refused, refused);
#else
        EXPECT_EQ(totals.changed, 2);
        EXPECT_EQ(totals.failed, 0);
        EXPECT_EQ(tree.Read(tooLong + "/a.url"), Converted());
        EXPECT_TRUE(observer.refused.empty());
#endif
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
            const vostrane::BatchTotals totals =
                rewriter.RewriteTree(tree.Root() + kAllEntriesPattern, Convert);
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
    const vostrane::BatchTotals totals =
        rewriter.RewriteTree(tree.Root() + kAllEntriesPattern, Convert);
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

#ifdef _WIN32
// The window's walk is given a folder's path with "\*.*" behind it: "." segments lengthen that
// pattern without lengthening the folder's real path, and the two folder names differ by one
// byte, so one pattern lands on each side of the narrow calls' limit of 260 bytes.
TEST(RewriteTree, APatternOfTheLimitOrLongerIsPassedOver) {
    constexpr std::size_t kLimit = 260;
    TestTree tree;
    tree.MakeFolder("sub");
    tree.MakeFolder("subx");
    tree.Write("sub/a.url", kPlain);
    tree.Write("subx/a.url", kPlain);
    auto pattern = [&](const std::string& folder, std::size_t dots) {
        std::string padded = tree.Root();
        for (std::size_t i = 0; i < dots; ++i) padded += std::string(1, kSeparator) + ".";
        return padded + kSeparator + folder + kAllEntriesPattern;
    };
    const std::size_t dots = (kLimit - pattern("sub", 0).size()) / 2;
    std::string below = pattern("sub", dots), atLimit = pattern("subx", dots);
    std::string belowFolder = "sub", atLimitFolder = "subx";
    if (atLimit.size() > kLimit) {
        below = pattern("subx", dots - 1);
        atLimit = pattern("sub", dots);
        std::swap(belowFolder, atLimitFolder);
    }
    ASSERT_EQ(below.size(), kLimit - 1);
    ASSERT_EQ(atLimit.size(), kLimit);

    vostrane::Rewriter rewriter;
    EXPECT_EQ(rewriter.RewriteTree(below, Convert).changed, 1);
    EXPECT_EQ(rewriter.RewriteTree(atLimit, Convert).changed, 0);
    EXPECT_EQ(tree.Read(belowFolder + "/a.url"), Converted());
    EXPECT_EQ(tree.Read(atLimitFolder + "/a.url"), kPlain);
}
#endif

}  // namespace
