// The rewriter and the probe on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>
#include <string>

#include "generated_tree.h"
#include "vostrane/rewriter.h"
#include "test_tree.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

using vostrane::Direction;
using vostrane::RewriteOutcome;

namespace {

// Runs the rewriter on real files in a temporary tree and checks the outcome, the bytes left in
// the file and which files remain beside it. The rewriter makes a copy under a neighbouring name
// that then takes the file's place, so many tests are about that copy: names already taken,
// attributes carried over, and failures that must leave the shortcut untouched. Policy, chunk
// size, dry run and observer are set on the rewriter before a call. S is the suffix that
// conversion puts in.
const std::string& S = fixtures::kNetworkSuffix;

const std::size_t kChunkSizes[] = {vostrane::TextPipeline::kDefaultChunkSize, 5};

// before and after are whole file contents; outcome is judged apart from them, since a file can
// get new line ends and still be Unchanged.
struct FileCase {
    const char* name;
    std::string before;
    RewriteOutcome outcome;
    std::string after;
};

// No policy is set, so this pins the default: a file with LF ends is written back with CR LF even
// when no line is routed, and its outcome is still Unchanged. A file that is no text keeps its
// bytes. Its row gives the length explicitly, because the string would otherwise stop at the first
// zero byte.
TEST(ConvertShortcut, RewritesWholeFilesAndCountsChangedOnes) {
    const FileCase cases[] = {
        {"empty", "", RewriteOutcome::Unchanged, ""},
        {"no line end at the end", "[InternetShortcut]\r\nURL=http://h/a", RewriteOutcome::Changed,
         "[InternetShortcut]\r\nURL=http://h" + S + "/a\r\n"},
        {"LF only, nothing to route", "[InternetShortcut]\nIconIndex=0\n",
         RewriteOutcome::Unchanged, "[InternetShortcut]\r\nIconIndex=0\r\n"},
        {"lone CR and Ctrl-Z", "A=\rx\x1a\r\nURL=http://h/\r\nB=1\n", RewriteOutcome::Changed,
         "A=\rx\x1a\r\nURL=http://h" + S + "/\r\nB=1\r\n"},
        {"already converted", "URL=http://h" + S + "/\r\n", RewriteOutcome::Unchanged,
         "URL=http://h" + S + "/\r\n"},
        {"code page 932 text", "[\x93\xfa\x96\x7b]\r\nURL=http://h/\x95\x5c\r\n",
         RewriteOutcome::Changed, "[\x93\xfa\x96\x7b]\r\nURL=http://h" + S + "/\x95\x5c\r\n"},
        {"no text", std::string("L\0\0\0\x01\x14\x02\0URL=http://h/", 20), RewriteOutcome::NotText,
         std::string("L\0\0\0\x01\x14\x02\0URL=http://h/", 20)},
    };
    TestTree tree;
    // Whole, and a few bytes at a time as huge files are.
    for (std::size_t chunk : kChunkSizes) {
        // The same rewriter goes through all rows, so what it holds from one file must not reach
        // the next.
        vostrane::Rewriter rewriter;
        rewriter.SetChunkSize(chunk);
        for (const FileCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
            tree.Write("a.url", c.before);
            EXPECT_EQ(rewriter.RewriteFile(tree.Path("a.url"), Direction::Convert).outcome,
                      c.outcome);
            EXPECT_EQ(tree.Read("a.url"), c.after);
            EXPECT_EQ(tree.Files(), std::vector<std::string>{"a.url"});  // no copy left behind
        }
    }
}

// Two lines lose the suffix but the result is a single Changed for the file. The "ms-help" line
// keeps its suffix, so the second revert still meets one and has to report Unchanged.
TEST(RevertShortcut, TakesTheSuffixOutAndCountsOncePerFile) {
    TestTree tree;
    tree.Write("a.url", "[DEFAULT]\r\nBASEURL=http://h" + S +
                            "/\r\n[InternetShortcut]\r\nURL=http://h" + S +
                            "/x\r\nURL=ms-help://h" + S + "/y\r\n");
    vostrane::Rewriter rewriter;
    EXPECT_EQ(rewriter.RewriteFile(tree.Path("a.url"), Direction::Revert).outcome,
              RewriteOutcome::Changed);
    EXPECT_EQ(tree.Read("a.url"),
              "[DEFAULT]\r\nBASEURL=http://h/\r\n[InternetShortcut]\r\nURL=http://h/x\r\n"
              "URL=ms-help://h" +
                  S + "/y\r\n");
    EXPECT_EQ(rewriter.RewriteFile(tree.Path("a.url"), Direction::Revert).outcome,
              RewriteOutcome::Unchanged);
}

TEST(ConvertShortcut, PathsThatAreNoFileFailWithoutTouchingAnything) {
    TestTree tree;
    tree.MakeFolder("folder.url");
    vostrane::Rewriter rewriter;
    EXPECT_EQ(rewriter.RewriteFile(tree.Path("missing.url"), Direction::Convert).outcome,
              RewriteOutcome::Failed);
    EXPECT_EQ(rewriter.RewriteFile(tree.Path("folder.url"), Direction::Convert).outcome,
              RewriteOutcome::Failed);
    EXPECT_EQ(rewriter.RewriteFile(tree.Path("folder.url"), Direction::Revert).outcome,
              RewriteOutcome::Failed);
    // Files() lists no folders, so an empty list means that no copy was started, though
    // "folder.url" is still there.
    EXPECT_TRUE(tree.Files().empty());
}

// A file at the copy's name may be the user's own, or a leftover no one can tell from one: it is
// passed over, never written through or removed, and the copy takes the next free name.
TEST(ConvertShortcut, WhateverStandsAtTheCopysNameIsKept) {
    // The rows follow the order in which names are tried: "a.url.tmp" first, then "a.url.1.tmp".
    // With both taken the copy needs a third name, which is why the second row has two.
    const struct {
        const char* what;
        std::vector<std::string> taken;  // files at these names, before the rewrite
        bool folder;                     // a folder at the first name instead
    } cases[] = {
        {"the user's file", {"a.url.tmp"}, false},
        {"two of them", {"a.url.tmp", "a.url.1.tmp"}, false},
        {"a folder", {"a.url.tmp"}, true},
    };
    // Both policies replace a file whose line changes, so both have to respect a name that is
    // taken.
    for (const auto policy : {vostrane::RewritePolicy::Window, vostrane::RewritePolicy::Console}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // A new tree for each row, so that names taken by the row before are free again.
            TestTree tree;
            tree.Write("a.url", "URL=http://h/\n");
            std::vector<std::string> files = {"a.url"};
            for (const std::string& name : c.taken) {
                if (c.folder)
                    tree.MakeFolder(name);
                else
                    tree.Write(name, "the user's own\r\n");
                // A folder is left out because Files() would not list it.
                if (!c.folder) files.push_back(name);
            }
            vostrane::Rewriter rewriter;
            rewriter.SetPolicy(policy);
            EXPECT_EQ(rewriter.RewriteFile(tree.Path("a.url"), Direction::Convert).outcome,
                      RewriteOutcome::Changed);
            EXPECT_EQ(tree.Read("a.url"), "URL=http://h" + S + "/\r\n");
            for (const std::string& name : c.taken)
                if (!c.folder) EXPECT_EQ(tree.Read(name), "the user's own\r\n") << name;
            // The lists are compared in order. "a.url.1.tmp" was added after "a.url.tmp" but sorts
            // before it, as '1' comes before 't'.
            std::sort(files.begin(), files.end());
            EXPECT_EQ(tree.Files(), files);
        }
    }
}

// This holds under the default policy too: the line is routed and already ends in CR LF, so the
// rewritten bytes would equal those on disk and the write is left out.
TEST(ConvertShortcut, FileThatAlreadyHoldsItsRewrittenBytesIsNotWrittenAgain) {
    TestTree tree;
    tree.Write("a.url", "[InternetShortcut]\r\nURL=http://h" + S + "/\r\n");
    const std::filesystem::path path(tree.Path("a.url"));
    // A day back, so that a write during the test gives a clearly different time; a file just made
    // could be written again within the clock's resolution and look untouched.
    const auto old = std::filesystem::last_write_time(path) - std::chrono::hours(24);
    std::filesystem::last_write_time(path, old);
    for (std::size_t chunk : kChunkSizes) {
        vostrane::Rewriter rewriter;
        rewriter.SetChunkSize(chunk);
        EXPECT_EQ(rewriter.RewriteFile(tree.Path("a.url"), Direction::Convert).outcome,
                  RewriteOutcome::Unchanged);
        EXPECT_EQ(std::filesystem::last_write_time(path), old);
    }
}

// Under the console's policy a file in which no line changes keeps its bytes, line ends and
// time included: a script or configuration file is not turned to CR LF. One whose line changes
// is rewritten as the window rewrites it.
TEST(ConvertShortcut, UnderTheConsolesPolicyAFileWhoseLinesAllStayKeepsItsBytes) {
    // The first row has the same input as one in the default policy's table, where it comes out
    // with CR LF; here LF stays. In the last row one routed line is enough to turn the whole file,
    // "A=1" included, to CR LF.
    const FileCase cases[] = {
        {"LF only, nothing to route", "[InternetShortcut]\nIconIndex=0\n",
         RewriteOutcome::Unchanged, "[InternetShortcut]\nIconIndex=0\n"},
        {"LF only, already routed", "URL=http://h" + S + "/\n", RewriteOutcome::Unchanged,
         "URL=http://h" + S + "/\n"},
        {"no line end at the end", "#!/bin/sh\nexit 0", RewriteOutcome::Unchanged,
         "#!/bin/sh\nexit 0"},
        {"LF, a line to route", "A=1\nURL=http://h/\n", RewriteOutcome::Changed,
         "A=1\r\nURL=http://h" + S + "/\r\n"},
    };
    TestTree tree;
    const std::filesystem::path path(tree.Path("a.url"));
    for (std::size_t chunk : kChunkSizes) {
        vostrane::Rewriter rewriter;
        rewriter.SetPolicy(vostrane::RewritePolicy::Console);
        rewriter.SetChunkSize(chunk);
        for (const FileCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
            tree.Write("a.url", c.before);
            // Has to follow the write, which sets the time to now, and is repeated for each row
            // for that reason.
            const auto old = std::filesystem::last_write_time(path) - std::chrono::hours(24);
            std::filesystem::last_write_time(path, old);
            EXPECT_EQ(rewriter.RewriteFile(tree.Path("a.url"), Direction::Convert).outcome,
                      c.outcome);
            EXPECT_EQ(tree.Read("a.url"), c.after);
            // A changed file is replaced, so its time is left unchecked.
            if (c.outcome == RewriteOutcome::Unchanged) {
                EXPECT_EQ(std::filesystem::last_write_time(path), old);
            }
        }
    }
}

// Read-only: the attribute on Windows, no write bit on POSIX, where the folder's permissions
// would let root or the owner replace it all the same.
TEST(ConvertShortcut, ReadOnlyShortcutFailsAndStaysAsItWas) {
    TestTree tree;
    tree.Write("read-only.url", "URL=http://h/\n");
    tree.SetReadOnly("read-only.url", true);
    // The second policy runs on the same file, which works only because the first attempt must
    // have left it as it was.
    for (const auto policy : {vostrane::RewritePolicy::Window, vostrane::RewritePolicy::Console}) {
        vostrane::Rewriter rewriter;
        rewriter.SetPolicy(policy);
        const vostrane::RewriteResult result =
            rewriter.RewriteFile(tree.Path("read-only.url"), Direction::Convert);
        EXPECT_EQ(result.outcome, RewriteOutcome::Failed);
        // The exact reason is checked, since Failed alone would also come from a missing file or a
        // failed copy.
        EXPECT_EQ(result.failure, vostrane::Reason::ReadOnly);
        EXPECT_EQ(tree.Read("read-only.url"), "URL=http://h/\n");
    }
    // The refusal must not leave a copy beside the file either.
    EXPECT_EQ(tree.Files(), std::vector<std::string>{"read-only.url"});
}

#ifdef _WIN32
// The attribute would make opening the file for writing fail. That has to count as a taken name
// and not as a failed rewrite, so the outcome is still Changed and the other file keeps its bytes
// and its place.
TEST(ConvertShortcut, AReadOnlyFileAtTheCopysNameIsPassedOver) {
    TestTree tree;
    vostrane::Rewriter rewriter;
    tree.Write("b.url", "URL=http://h/\n");
    tree.Write("b.url.tmp", "planted");
    tree.SetReadOnly("b.url.tmp", true);
    EXPECT_EQ(rewriter.RewriteFile(tree.Path("b.url"), Direction::Convert).outcome,
              RewriteOutcome::Changed);
    EXPECT_EQ(tree.Read("b.url"), "URL=http://h" + S + "/\r\n");
    EXPECT_EQ(tree.Read("b.url.tmp"), "planted");
    EXPECT_EQ(tree.Files(), (std::vector<std::string>{"b.url", "b.url.tmp"}));
    // Windows does not delete a file with this attribute, so it is cleared before the tree goes
    // away.
    tree.SetReadOnly("b.url.tmp", false);
}

// The file that ends up at this path is the copy, which starts without these attributes; they
// survive only if the rewriter carries them over.
TEST(ConvertShortcut, KeepsHiddenAndSystemAttributes) {
    TestTree tree;
    tree.Write("a.url", "URL=http://h/\n");
    const std::string path = tree.Path("a.url");
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    vostrane::Rewriter rewriter;
    EXPECT_EQ(rewriter.RewriteFile(path, Direction::Convert).outcome, RewriteOutcome::Changed);
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_SYSTEM);
}
#else
// Opening "a.url.tmp" for writing would follow the link and overwrite "outside". The link has to
// be treated as a taken name, so both it and its target are still there afterwards.
TEST(ConvertShortcut, KeepsPermissionBitsAndNeverWritesThroughALinkAtTheCopysName) {
    TestTree tree;
    tree.Write("outside", "must stay");
    tree.Write("a.url", "URL=http://h/\n");
    ::chmod(tree.Path("a.url").c_str(), 0640);
    // Fatal, because without the link the rest would pass and prove nothing about it.
    ASSERT_EQ(::symlink(tree.Path("outside").c_str(), tree.Path("a.url.tmp").c_str()), 0);
    vostrane::Rewriter rewriter;
    EXPECT_EQ(rewriter.RewriteFile(tree.Path("a.url"), Direction::Convert).outcome,
              RewriteOutcome::Changed);
    EXPECT_EQ(tree.Read("a.url"), "URL=http://h" + S + "/\r\n");
    EXPECT_EQ(tree.Read("outside"), "must stay");
    EXPECT_EQ(tree.Files(), (std::vector<std::string>{"a.url", "a.url.tmp", "outside"}));
    struct stat status;
    ASSERT_EQ(::stat(tree.Path("a.url").c_str(), &status), 0);
    // The mask drops the file type bits from st_mode and keeps the permission, set-id and sticky
    // bits. 0640 is not what a new file gets under the common umask 022, which gives 0644, so a
    // copy with default permissions would be noticed.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

#endif

// A name as long as the file system allows has no room for the copy's.
TEST(ConvertShortcut, CopyThatCannotBeMadeLeavesTheShortcutAsItWas) {
    TestTree tree;
    // 251 and the 4 of ".url" make 255, the usual limit for one name; ".tmp" behind it would need
    // 259.
    const std::string name = std::string(251, 'n') + ".url";
    tree.Write(name, "URL=http://h/\n");
    vostrane::Rewriter rewriter;
    const vostrane::RewriteResult result =
        rewriter.RewriteFile(tree.Path(name), Direction::Convert);
    EXPECT_EQ(result.outcome, RewriteOutcome::Failed);
    // Which reason is given is left open; there only has to be one.
    EXPECT_NE(result.failure, vostrane::Reason::None);
    EXPECT_EQ(tree.Read(name), "URL=http://h/\n");
    EXPECT_EQ(tree.Files(), std::vector<std::string>{name});
}

// Files can be made in an append-only folder, but none renamed or removed: nothing holding the
// file's contents is left behind. Where the system tells (Linux), the rewrite is refused before
// any copy is made; under Wine only once the copy cannot take the file's place, and the copy
// that cannot be removed is emptied.
TEST(ConvertShortcut, InAnAppendOnlyFolderNothingIsLeftBehind) {
    TestTree tree;
    tree.MakeFolder("kept");
    tree.Write("kept/a.url", "URL=http://h/\n");
    // The rest means something only where the folder really refuses renames and removals, so the
    // test is skipped elsewhere.
    if (!tree.SetAppendOnly("kept", true)) {
        tree.SetAppendOnly("kept", false);  // in case only the check failed
        GTEST_SKIP() << "this file system keeps no append-only folders";
    }
    // The second round starts with whatever the first left in the folder and has to fail for the
    // same reason.
    for (const auto policy : {vostrane::RewritePolicy::Window, vostrane::RewritePolicy::Console}) {
        vostrane::Rewriter rewriter;
        rewriter.SetPolicy(policy);
        const vostrane::RewriteResult result =
            rewriter.RewriteFile(tree.Path("kept/a.url"), Direction::Convert);
        EXPECT_EQ(result.outcome, RewriteOutcome::Failed);
        EXPECT_EQ(result.failure, vostrane::Reason::CannotReplace);
    }
    // Comes before the checks because nothing in an append-only folder can be removed, so the tree
    // could not be cleared away if one of them ended the test.
    ASSERT_TRUE(tree.SetAppendOnly("kept", false));
    EXPECT_EQ(tree.Read("kept/a.url"), "URL=http://h/\n");
    // A copy that could not be removed may still be listed, but it has to be empty.
    for (const std::string& file : tree.Files())
        if (file != "kept/a.url") EXPECT_EQ(tree.Read(file), "") << file;
#ifndef _WIN32
    EXPECT_EQ(tree.Files(), std::vector<std::string>{"kept/a.url"});
#endif
}

// A dry run says what the real run then does, file by file, and writes nothing.
TEST(DryRun, ForetellsEachResultOfTheRealRunAndWritesNothing) {
    TestTree tree;
    // One file for each kind of result: Changed, Unchanged with new line ends, Unchanged as it is,
    // Failed for being read-only, and NotText. All names end in ".url" so that the walk over the
    // folder takes them up.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"changes.url", "URL=http://h/\r\n"},
        {"line-ends-only.url", "URL=http://h" + S + "/\n"},
        {"unchanged.url", "URL=http://h" + S + "/\r\n"},
        {"read-only.url", "URL=http://h/\r\n"},
        {"binary.url", std::string("L\0\0\0", 4)},
    };
    for (const auto& [name, bytes] : files) tree.Write(name, bytes);
    tree.SetReadOnly("read-only.url", true);

    // Keeps the outcome and the reason for each path. Being a map, it compares equal whatever the
    // order in which the two walks report the files.
    struct Results : vostrane::WalkObserver {
        void ShortcutRewritten(const std::string& path,
                               const vostrane::RewriteResult& result) override {
            outcomes[path] = {result.outcome, result.failure};
        }
        std::map<std::string, std::pair<RewriteOutcome, vostrane::Reason>> outcomes;
    };
    // Declared before the rewriter, which is given their addresses, so they are destroyed after
    // it.
    Results foretold, done;
    vostrane::Rewriter rewriter;
    rewriter.SetObserver(&foretold);
    rewriter.SetDryRun(true);
    const vostrane::BatchTotals foretoldTotals =
        rewriter.RewriteFolder(tree.Root(), Direction::Convert);
    // Has to stand before the real run, which changes some of these bytes.
    for (const auto& [name, bytes] : files) EXPECT_EQ(tree.Read(name), bytes) << name;

    // A second observer, as the real results would otherwise overwrite the foretold ones and there
    // would be nothing to compare.
    rewriter.SetObserver(&done);
    rewriter.SetDryRun(false);
    const vostrane::BatchTotals totals = rewriter.RewriteFolder(tree.Root(), Direction::Convert);
    EXPECT_EQ(totals.changed, foretoldTotals.changed);
    EXPECT_EQ(totals.unchanged, foretoldTotals.unchanged);
    EXPECT_EQ(totals.notText, foretoldTotals.notText);
    EXPECT_EQ(totals.failed, foretoldTotals.failed);
    EXPECT_EQ(foretold.outcomes, done.outcomes);
    // Two empty maps would be equal as well; the count shows that each of the five files was
    // reported.
    EXPECT_EQ(done.outcomes.size(), files.size());
}

// The probe goes by the first line with "URL" in it, here the "BASEURL=" line, so the suffix has
// to be put in and taken out there too and not only in the "URL=" line.
TEST(IsShortcutConverted, FollowsTheFileThroughConvertAndRevert) {
    for (std::size_t chunk : kChunkSizes) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        TestTree tree;
        tree.Write("a.url", "[DEFAULT]\nBASEURL=http://h/\n[InternetShortcut]\nURL=http://h/x\n");
        tree.Write("help.url", "[InternetShortcut]\nURL=ms-help://x/y\n");
        tree.MakeFolder("folder.url");
        vostrane::Rewriter rewriter;
        rewriter.SetChunkSize(chunk);
        const std::string a = tree.Path("a.url");

        EXPECT_FALSE(rewriter.ProbeFile(a).carriesSuffix);
        EXPECT_EQ(rewriter.RewriteFile(a, Direction::Convert).outcome, RewriteOutcome::Changed);
        EXPECT_TRUE(rewriter.ProbeFile(a).carriesSuffix);
        EXPECT_EQ(rewriter.RewriteFile(a, Direction::Revert).outcome, RewriteOutcome::Changed);
        EXPECT_FALSE(rewriter.ProbeFile(a).carriesSuffix);

        // The outcome is not looked at: the file may get new line ends, but its "ms-help" address
        // gets no suffix, so the probe still says no.
        rewriter.RewriteFile(tree.Path("help.url"), Direction::Convert);
        EXPECT_FALSE(rewriter.ProbeFile(tree.Path("help.url")).carriesSuffix);
        // A path that cannot be read as a file answers no, the same as a file without the suffix.
        EXPECT_FALSE(rewriter.ProbeFile(tree.Path("missing.url")).carriesSuffix);
        EXPECT_FALSE(rewriter.ProbeFile(tree.Path("folder.url")).carriesSuffix);
    }
}

}  // namespace
