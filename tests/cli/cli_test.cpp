// vostrane-cli as logon scripts, deployment tools and administrators run it, natively and as
// the x86_64 .exe under Wine: judged by its exit status, what it writes, its report and the
// files it leaves. What each file must hold comes from how the test made it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_harness.h"
#include "generated_tree.h"
#include "test_tree.h"
#include "tree_file.h"
#ifdef _WIN32
#include "e2e_driver.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using nlohmann::json;

using fixtures::kNetworkSuffix;
using fixtures::Routed;
using fixtures::TreeFile;
using fixtures::Untouched;

// Two addresses to route, one in a subfolder; a shortcut without an address; one that is no
// text; and a file that is no shortcut, though it holds an address line.
const std::vector<TreeFile> kSmallTree = {
    Routed("a.url", "http://example.com", "/a"),
    Routed("sub/b.url", "https://host:8080", "/b?q=1"),
    Untouched("sub/plain.url", "[InternetShortcut]\r\nIconIndex=1\r\n"),
    Untouched("sub/bin.url", std::string("L\0\0\0\x01\x14\x02\0", 8)),
    Untouched("notes.txt", "URL=http://example.com/\r\n"),
};

// Holds an address that a convert would route, so when these bytes come back unchanged it is the
// read-only state that kept them and not a lack of work.
const std::string kStuckBytes = "[InternetShortcut]\r\nURL=http://stuck.example/\r\n";
// Why that shortcut stays as it is (see WriteStuckShortcut).
const char kStuckReason[] = "read-only";
// The report carries this code beside the reason; the two differ in one character, a hyphen there
// and an underscore here.
const char kStuckCode[] = "read_only";

// A shortcut name beyond ASCII, and how the report spells it.
#ifdef _WIN32
// ニュース, whose code page 932 spelling holds the byte 0x5C.
const std::string kForeignName = "ニュース.url";
const std::string kForeignNameInReport = kForeignName;
#else
// Latin-1, not UTF-8: the byte becomes U+FFFD, the rest of the name stays.
const std::string kForeignName = "caf\xE9.url";
// A \x escape runs on for as long as hex digits follow, so the dot after BD is what ends it. A
// name going on with a letter from a to f would need the literal split in two.
const std::string kForeignNameInReport = "caf\xEF\xBF\xBD.url";
#endif

// `out` holds each of `blocks` once, in any order (a folder listing's), and then `last`.
void ExpectInAnyOrderThen(const std::string& out, const std::vector<std::string>& blocks,
                          const std::string& last) {
    // Checked first because the sizes are unsigned: with `out` shorter than `last` the subtraction
    // below would wrap and substr would throw. The ASSERT leaves this helper alone; the calling
    // test goes on.
    ASSERT_GE(out.size(), last.size()) << out;
    EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;
    std::string rest = out.substr(0, out.size() - last.size());
    // Each block found is cut out once, so a line printed twice leaves its second copy in `rest`
    // and fails the last check. With blocks A and B, the output "B A A" leaves one "A" behind.
    for (const std::string& block : blocks) {
        const std::size_t at = rest.find(block);
        if (at == std::string::npos) {
            ADD_FAILURE() << "missing:\n" << block << "in:\n" << out;
            continue;
        }
        rest.erase(at, block.size());
    }
    EXPECT_EQ(rest, "") << "more than expected in:\n" << out;
}

// The report's file objects by path, without the path itself; every one names `folder`.
std::map<std::string, json> FileObjectsByPath(const std::vector<json>& objects,
                                              const std::string& folder) {
    std::map<std::string, json> byPath;
    // Taken by value, so that erasing the keys below leaves the caller's objects whole; the tests
    // look at objects.back() in the same vector.
    for (json object : objects) {
        // The summary object has no folder or path of its own, so it is left out before those keys
        // are read.
        if (object.contains("summary")) continue;
        EXPECT_EQ(object["folder"], folder);
        const std::string path = object["path"];
        object.erase("folder");
        object.erase("path");
        // A path that occurs twice keeps its last object. The counts in the summary, which the
        // tests compare separately, are what tells one object from two.
        byPath[path] = object;
    }
    return byPath;
}

// GoogleTest builds a new fixture for every test, so each starts with its own `tree` and may reuse
// folder names such as "fav". Within one test the runs share that tree, and later steps often rest
// on what earlier ones left.
class Cli : public ::testing::Test {
protected:
    // `files` below `folder` of the test tree, their folders made on the way.
    void Write(const std::string& folder, const std::vector<TreeFile>& files,
               bool converted = false) {
        for (const TreeFile& file : files) {
            const std::string path = folder + "/" + file.path;
            // Makes the parents from the outside in. For "fav/sub/b.url" the slashes at 3 and 7
            // give "fav" and then "fav/sub"; folders already there are skipped, so several calls
            // may write into the same one.
            for (std::size_t slash = path.find('/'); slash != std::string::npos;
                 slash = path.find('/', slash + 1))
                if (!tree.Exists(path.substr(0, slash))) tree.MakeFolder(path.substr(0, slash));
            tree.Write(path, converted ? file.converted : file.original);
        }
    }

    void ExpectFiles(const std::string& folder, const std::vector<TreeFile>& files,
                     bool converted) {
        for (const TreeFile& file : files)
            EXPECT_EQ(tree.Read(folder + "/" + file.path),
                      converted ? file.converted : file.original)
                << file.path;
    }

    // A shortcut to route that cannot be rewritten, whoever runs: a read-only one.
    void WriteStuckShortcut(const std::string& relative) {
        // The content goes in before the read-only mark, which could otherwise refuse this very
        // write.
        tree.Write(relative, kStuckBytes);
        tree.SetReadOnly(relative, true);
    }

    // For paths expected in output and reports; arguments to the program take tree.Path itself.
    std::string ShownPath(const std::string& relative) const { return Shown(tree.Path(relative)); }

    TestTree tree;
};

// Three runs over one tree, each starting from what the run before it left. The shortcut without
// an address counts as not converted throughout, so the convert moves the counts from 0 and 3 to 2
// and 1, never to 3 and 0. notes.txt appears in no listing.
TEST_F(Cli, StatusConvertAndRevertSayWhatTheyFindAndDo) {
    Write("fav", kSmallTree);
    const std::string fav = tree.Path("fav");
    const std::string a = ShownPath("fav/a.url");
    const std::string b = ShownPath("fav/sub/b.url");
    const std::string plain = ShownPath("fav/sub/plain.url");
    const std::string bin = ShownPath("fav/sub/bin.url");

    const CliRun before = RunCli({"status", fav});
    // Unconverted files are a finding and not a failure, so status still ends with 0.
    EXPECT_EQ(before.status, 0);
    EXPECT_EQ(before.err, "");
    ExpectInAnyOrderThen(
        before.out,
        {"未Mirel化\t" + a + "\n", "未Mirel化\t" + b + "\n", "未Mirel化\t" + plain + "\n",
         "テキストでない\t" + bin + "\n"},
        "Mirel化済み 0 個、未Mirel化 3 個、テキストでない 1 個、読めない 0 個。\n");

    const CliRun convert = RunCli({"convert", fav});
    EXPECT_EQ(convert.status, 0);
    EXPECT_EQ(convert.out, "2 個のURLを書き換えました。\n");
    EXPECT_EQ(convert.err, "");
    ExpectFiles("fav", kSmallTree, true);

    const CliRun after = RunCli({"status", fav});
    EXPECT_EQ(after.status, 0);
    ExpectInAnyOrderThen(
        after.out,
        {"Mirel化済み\t" + a + "\n", "Mirel化済み\t" + b + "\n", "未Mirel化\t" + plain + "\n",
         "テキストでない\t" + bin + "\n"},
        "Mirel化済み 2 個、未Mirel化 1 個、テキストでない 1 個、読めない 0 個。\n");

    const CliRun revert = RunCli({"revert", fav});
    EXPECT_EQ(revert.status, 0);
    EXPECT_EQ(revert.out, "2 個のURLを書き換えました。\n");
    EXPECT_EQ(revert.err, "");
    // Compares whole files, so a revert that restored the address but altered other bytes would
    // fail here.
    ExpectFiles("fav", kSmallTree, false);
}

// Unlike a drop, which toggles, a FILE goes the way the command says, and nothing beside it.
TEST_F(Cli, AFileArgumentIsRewrittenAloneInTheDirectionAsked) {
    Write("fav", kSmallTree);
    // Tests pick files by position: 0 is a.url and 1 is sub/b.url. Reordering kSmallTree, or
    // putting entries before these, changes what they check.
    const TreeFile& b = kSmallTree[1];
    const std::string file = tree.Path("fav/" + b.path);

    struct Step {
        const char* command;
        const char* out;
        bool converted;
    };
    // The steps build on each other without a reset. The second convert meets a file already
    // routed and must count 0, leave it as it is and still end with 0; the revert then has one
    // address to take back.
    for (const Step& step : {Step{"convert", "1 個のURLを書き換えました。\n", true},
                             Step{"convert", "0 個のURLを書き換えました。\n", true},
                             Step{"revert", "1 個のURLを書き換えました。\n", false}}) {
        SCOPED_TRACE(step.command);
        const CliRun run = RunCli({step.command, file});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, step.out);
        EXPECT_EQ(tree.Read("fav/" + b.path), step.converted ? b.converted : b.original);
        // a.url also holds an address to route, so a run that widened from the file to its folder
        // would show here.
        EXPECT_EQ(tree.Read("fav/a.url"), kSmallTree[0].original);
    }
}

// A user's own file named like the temporary copy is never written through, replaced or
// removed, whether the shortcut is walked or given.
TEST_F(Cli, AUsersFileNamedLikeTheCopyIsKept) {
    const TreeFile c = Routed("c.url", "http://example.com", "/c");
    const std::string usersOwn = "the user's own notes\r\n";
    // The same clash reached in two ways: by walking the folder, and by naming the shortcut itself
    // as the argument.
    for (const bool walked : {true, false}) {
        const std::string folder = walked ? "walked" : "given";
        SCOPED_TRACE(folder);
        tree.MakeFolder(folder);
        tree.Write(folder + "/c.url", c.original);
        tree.Write(folder + "/c.url.tmp", usersOwn);
        const CliRun run = RunCli({"convert", tree.Path(walked ? folder : folder + "/c.url")});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "1 個のURLを書き換えました。\n");
        EXPECT_EQ(tree.Read(folder + "/c.url"), c.converted);
        EXPECT_EQ(tree.Read(folder + "/c.url.tmp"), usersOwn);
    }
    // The full listing, and not just the two known names, so that a copy left behind under some
    // other name fails the test as well.
    EXPECT_EQ(tree.Files(), (std::vector<std::string>{"given/c.url", "given/c.url.tmp",
                                                      "walked/c.url", "walked/c.url.tmp"}));
}

// One failed file must not stop the others: the rest of the tree is still converted, and the
// failure shows in the exit status and on the error stream.
TEST_F(Cli, AShortcutThatCannotBeRewrittenMakesTheStatusOneAndIsNamed) {
    for (const bool quiet : {false, true}) {
        const std::string folder = quiet ? "quiet" : "loud";
        SCOPED_TRACE(folder);
        Write(folder, kSmallTree);
        WriteStuckShortcut(folder + "/stuck.url");
        std::vector<std::string> arguments{"convert", tree.Path(folder)};
        // The option comes after the folder here, while other tests put it before, so both orders
        // have to be accepted.
        if (quiet) arguments.push_back("--quiet");

        const CliRun run = RunCli(arguments);
        EXPECT_EQ(run.status, 1);
        // --quiet empties the standard output, both counts included, but the error line checked
        // below is the same in both rounds.
        EXPECT_EQ(run.out, quiet ? ""
                                 : "2 個のURLを書き換えました。\n"
                                   "1 個のファイルを書き換えられませんでした。\n");
        EXPECT_EQ(run.err, "vostrane-cli: 書き換えられませんでした: " +
                               ShownPath(folder + "/stuck.url") + " (" + kStuckReason + ")\n");
        EXPECT_EQ(tree.Read(folder + "/stuck.url"), kStuckBytes);
        ExpectFiles(folder, kSmallTree, true);
    }
}

TEST_F(Cli, DryRunListsEachChangedLineAndTouchesNothing) {
    struct Case {
        const char* command;
        bool fromConverted;
    };
    // The revert starts from the converted form, so that both directions have the same two lines
    // to list, with before and after swapped.
    for (const Case& dryRun : {Case{"convert", false}, Case{"revert", true}}) {
        SCOPED_TRACE(dryRun.command);
        const std::string folder = dryRun.command;
        Write(folder, kSmallTree, dryRun.fromConverted);
        const std::vector<std::string> files = tree.Files();
        std::map<std::string, FileStamp> stamps;
        // Taken before the run. The later comparison covers the bytes and the file's stamp, so
        // rewriting a file with identical content may be noticed too.
        for (const std::string& file : files) stamps[file] = StampOf(tree.Path(file));

        const CliRun run = RunCli({dryRun.command, "--dry-run", tree.Path(folder)});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        std::vector<std::string> listings;
        for (const TreeFile& file : kSmallTree) {
            // Files with no address line to change, such as notes.txt and the two untouched
            // shortcuts, must not be listed. A listing for one of them would remain as surplus
            // text in ExpectInAnyOrderThen.
            if (file.originalLine.empty()) continue;
            const std::string& before =
                dryRun.fromConverted ? file.convertedLine : file.originalLine;
            const std::string& after =
                dryRun.fromConverted ? file.originalLine : file.convertedLine;
            listings.push_back(ShownPath(folder + "/" + file.path) + "\n  - " + before + "\n  + " +
                               after + "\n");
        }
        // The closing line is worded as something still to be done, unlike the past tense of a
        // real run, and its count of 2 matches the two listings.
        ExpectInAnyOrderThen(run.out, listings, "2 個のURLを書き換えます。\n");

        EXPECT_EQ(tree.Files(), files);
        for (const std::string& file : files)
            EXPECT_TRUE(StampOf(tree.Path(file)) == stamps[file]) << file;
    }
}

TEST_F(Cli, ReportHoldsAnObjectPerShortcutFileAndASummary) {
    // Together with the two files added below, the tree gives changed 3 (a.url, sub/b.url and the
    // foreign name), unchanged 1 (plain.url), not-text 1 (bin.url) and failed 1 (stuck.url).
    // notes.txt has no object and no count.
    Write("fav", kSmallTree);
    Write("fav", {Routed(kForeignName, "http://foreign.example", "/")});
    WriteStuckShortcut("fav/stuck.url");
    const CliRun convert =
        RunCli({"convert", "--quiet", "--report", tree.Path("convert.jsonl"), tree.Path("fav")});
    EXPECT_EQ(convert.status, 1);
    std::vector<json> objects = ReportObjects(tree.Read("convert.jsonl"));
    ASSERT_FALSE(objects.empty());
    // JSON objects compare by key and value, so the order of the keys in the written line is not
    // part of this check. An extra or missing key does fail it.
    EXPECT_EQ(objects.back(), json::parse(R"({"summary": {"command": "convert", "dry_run": false,
        "changed": 3, "unchanged": 1, "not-text": 1, "failed": 1}})"));
    // The foreign file's path is put together by hand, because on POSIX the name in the report
    // differs from the one on disk.
    const std::map<std::string, json> outcomes = {
        {ShownPath("fav/a.url"), json{{"outcome", "changed"}}},
        {ShownPath("fav/sub/b.url"), json{{"outcome", "changed"}}},
        {ShownPath("fav/sub/plain.url"), json{{"outcome", "unchanged"}}},
        {ShownPath("fav/sub/bin.url"), json{{"outcome", "not-text"}}},
        {ShownPath("fav/stuck.url"),
         json{{"outcome", "failed"}, {"reason", kStuckReason}, {"code", kStuckCode}}},
        {ShownPath("fav") + kSeparator + kForeignNameInReport, json{{"outcome", "changed"}}},
    };
    EXPECT_EQ(FileObjectsByPath(objects, ShownPath("fav")), outcomes);

    // Written in converted form into a folder of its own, away from the files of the first run.
    // The untouched ones are the same in both forms, hence one not-converted and one not-text.
    Write("audit", kSmallTree, true);
    EXPECT_EQ(
        RunCli({"status", "--quiet", "--report", tree.Path("status.jsonl"), tree.Path("audit")})
            .status,
        0);
    objects = ReportObjects(tree.Read("status.jsonl"));
    ASSERT_FALSE(objects.empty());
    // The summary of a status run has its own set of counts and no dry_run key.
    EXPECT_EQ(objects.back(), json::parse(R"({"summary": {"command": "status",
        "converted": 2, "not-converted": 1, "not-text": 1, "unreadable": 0}})"));
    const std::map<std::string, json> states = {
        {ShownPath("audit/a.url"), json{{"state", "converted"}}},
        {ShownPath("audit/sub/b.url"), json{{"state", "converted"}}},
        {ShownPath("audit/sub/plain.url"), json{{"state", "not-converted"}}},
        {ShownPath("audit/sub/bin.url"), json{{"state", "not-text"}}},
    };
    EXPECT_EQ(FileObjectsByPath(objects, ShownPath("audit")), states);
}

// Over a user's whole folder: only files named ".url", in any case, are shortcut files; a file
// whose lines all stay keeps its bytes and LF ends; a read-only one stays as it is; and the run's
// own report, written into the folder under a shortcut's name, is neither walked nor cut short.
TEST_F(Cli, OnlyShortcutFilesAreRewrittenAndTheReportIsNotWalked) {
    const std::string address = "URL=http://example.com/\n";
    // The last three hold an address line that a rewrite would change, so it is their names alone
    // that must keep them out: ".urls" is a folder's ending, and ".url.txt" and ".url.orig" do not
    // end in ".url". lf.url is a shortcut with nothing to route, which shows whether its LF ends
    // survive.
    const std::vector<TreeFile> files = {
        Routed("Site.Url", "http://site.example", "/"),
        Untouched("lf.url", "[InternetShortcut]\nIconIndex=1\n"),
        Untouched("web.urls/run.sh", "#!/bin/sh\n" + address + "echo ok\n"),
        Untouched("notes.url.txt", address),
        Untouched("x.url.orig", address),
    };
    Write("home", files);
    WriteStuckShortcut("home/ro.url");
    // Ends in ".url" inside the folder being walked, so the walk would pick it up if it were not
    // left out.
    const std::string report = tree.Path("home/run.url");

    const CliRun run = RunCli({"convert", "--quiet", "--report", report, tree.Path("home")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vostrane-cli: 書き換えられませんでした: " + ShownPath("home/ro.url") +
                           " (" + kStuckReason + ")\n");
    ExpectFiles("home", files, true);
    EXPECT_EQ(tree.Read("home/ro.url"), kStuckBytes);
    const std::vector<json> objects = ReportObjects(tree.Read("home/run.url"));
    ASSERT_FALSE(objects.empty());
    // The counts add up to three, for Site.Url, lf.url and ro.url. An object for run.url would
    // raise one of them and also appear as a fourth path below.
    EXPECT_EQ(objects.back(), json::parse(R"({"summary": {"command": "convert", "dry_run": false,
        "changed": 1, "unchanged": 1, "not-text": 0, "failed": 1}})"));
    const std::map<std::string, json> outcomes = {
        {ShownPath("home/Site.Url"), json{{"outcome", "changed"}}},
        {ShownPath("home/lf.url"), json{{"outcome", "unchanged"}}},
        {ShownPath("home/ro.url"),
         json{{"outcome", "failed"}, {"reason", kStuckReason}, {"code", kStuckCode}}},
    };
    EXPECT_EQ(FileObjectsByPath(objects, ShownPath("home")), outcomes);
}

#ifndef _WIN32
// Run by a user who may not open one of the subfolders (nobody here, since root may open any):
// status and convert alike name it, count it and end with status 1, so that a later status
// cannot say all is converted while a folder was never read.
TEST_F(Cli, AFolderThatCannotBeOpenedIsNamedAndCounted) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "running as nobody needs root and setpriv";
    const TreeFile locked = Routed("locked/b.url", "http://locked.example", "/");
    Write("fav", {kSmallTree[0], locked});
    // The user nobody has to pass through the root of the test tree to reach "fav", so others need
    // search permission on it.
    ASSERT_EQ(::chmod(tree.Root().c_str(), 0755), 0);
    // Set after the files are written. chmod applies these modes as they stand, without the umask,
    // so nobody may write in "fav" and to a.url, and mode 0 leaves "locked" as the one obstacle.
    for (const auto& [relative, mode] : std::vector<std::pair<std::string, mode_t>>{
             {"fav", 0777}, {"fav/a.url", 0666}, {"fav/locked", 0}})
        ASSERT_EQ(::chmod(tree.Path(relative).c_str(), mode), 0) << relative;
    const std::string a = ShownPath("fav/a.url");
    const std::string unopened = ShownPath("fav/locked") + " (the folder could not be opened)\n";

    struct Step {
        const char* command;
        std::vector<std::string> listed;
        std::string last;
        std::string err;
    };
    // Run in this order on one tree: the convert moves a.url from the not-converted count to the
    // converted one. The locked folder counts as one unreadable item each time, and the shortcut
    // inside it appears in no count.
    const Step steps[] = {
        {"status",
         {"未Mirel化\t" + a + "\n", "読めない\t" + ShownPath("fav/locked") + "\n"},
         "Mirel化済み 0 個、未Mirel化 1 個、テキストでない 0 個、読めない 1 個。\n",
         "vostrane-cli: 読めませんでした: " + unopened},
        {"convert",
         {},
         "1 個のURLを書き換えました。\n1 個のファイルを書き換えられませんでした。\n",
         "vostrane-cli: 書き換えられませんでした: " + unopened},
        {"status",
         {"Mirel化済み\t" + a + "\n", "読めない\t" + ShownPath("fav/locked") + "\n"},
         "Mirel化済み 1 個、未Mirel化 0 個、テキストでない 0 個、読めない 1 個。\n",
         "vostrane-cli: 読めませんでした: " + unopened},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        const CliRun run = RunCliAsNobody({step.command, tree.Path("fav")});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, step.err);
        ExpectInAnyOrderThen(run.out, step.listed, step.last);
    }
    // Given itself, it is no usage error either.
    const CliRun given = RunCliAsNobody({"status", "--quiet", tree.Path("fav/locked")});
    // Status 1 and not 2: a folder that exists but cannot be opened is a failure of the run, not
    // of the command line.
    EXPECT_EQ(given.status, 1);
    EXPECT_EQ(given.err, "vostrane-cli: 読めませんでした: " + unopened);
    ASSERT_EQ(::chmod(tree.Path("fav/locked").c_str(), 0755), 0);
    EXPECT_EQ(tree.Read("fav/a.url"), kSmallTree[0].converted);
    // Still in its original form, which matches the runs having reported the folder as failed.
    EXPECT_EQ(tree.Read("fav/locked/b.url"), locked.original);
}
#endif

TEST_F(Cli, SeveralFoldersAreSummedUpAndReportedInTheOrderGiven) {
    Write("x", kSmallTree);
    Write("y", {kSmallTree[0]});
    Write("z", {kSmallTree[1]});
    WriteStuckShortcut("z/stuck.url");
    const std::string x = ShownPath("x");
    const std::string y = ShownPath("y");
    const std::string z = ShownPath("z");
    // Given as z, x, y, which is not the order of their names, so sorted output would be told
    // apart from output in the order given. Three jobs also let the folders finish in another
    // order.
    const CliRun run = RunCli({"convert", "--jobs", "3", "--report", tree.Path("report.jsonl"),
                               tree.Path("z"), tree.Path("x"), tree.Path("y")});
    EXPECT_EQ(run.status, 1);
    // A folder's line carries both of its counts, while the totals take a line each: 1 + 2 + 1 = 4
    // rewritten, and the one failure from z.
    EXPECT_EQ(run.out,
              z + ": 1 個のURLを書き換えました。1 個のファイルを書き換えられませんでした。\n" + x +
                  ": 2 個のURLを書き換えました。\n" + y +
                  ": 1 個のURLを書き換えました。\n"
                  "4 個のURLを書き換えました。\n"
                  "1 個のファイルを書き換えられませんでした。\n");
    std::vector<std::string> folders;
    for (const json& object : ReportObjects(tree.Read("report.jsonl")))
        if (!object.contains("summary")) folders.push_back(object["folder"]);
    // z gives two objects, b.url and the stuck one; x gives four, since notes.txt gets none; y
    // gives one. Objects of different folders must not be interleaved.
    EXPECT_EQ(folders, (std::vector<std::string>{z, z, x, x, x, x, y}));
}

TEST_F(Cli, ParallelRunLeavesTheSameTreesReportAndOutputAsOneWorker) {
    // Profiles of unequal sizes, so that the workers finish them out of order.
    const std::vector<std::size_t> sizes = {120, 10, 80, 10, 60, 10, 40, 10};
    std::vector<fixtures::GeneratedTree> profiles;
    std::vector<std::string> arguments{"convert", "--report", tree.Path("report.jsonl"), "--jobs",
                                       "1"};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        profiles.emplace_back(sizes[i], 1000 + i, kNetworkSuffix);
        const std::string profile = "p" + std::to_string(i);
        tree.MakeFolder(profile);
        profiles[i].Write(tree.Path(profile), fixtures::Form::Original);
        arguments.push_back(tree.Path(profile));
    }

    struct Outcome {
        CliRun run;
        std::string report;
        std::map<std::string, std::string> files;
    };
    auto convertWithJobs = [&](const std::string& jobs) {
        // Index 4 is the value after "--jobs" in the list built above. Adding an argument before
        // it means changing this index too.
        arguments[4] = jobs;
        // Braced initializers are evaluated from left to right, so the run has ended before its
        // report is read. The report has to be read now, because the next run uses the same path.
        Outcome outcome{RunCli(arguments), tree.Read("report.jsonl"), {}};
        for (const std::string& file : tree.Files())
            if (file != "report.jsonl") outcome.files[file] = tree.Read(file);
        return outcome;
    };
    const Outcome single = convertWithJobs("1");
    // Puts the original form back, so that the second run has the same work to do. Over the
    // converted files it would have nothing to rewrite, and the outputs could not match.
    for (std::size_t i = 0; i < profiles.size(); ++i)
        for (const fixtures::TreeEntry& entry : profiles[i].Entries())
            tree.Write("p" + std::to_string(i) + "/" + entry.relativePath,
                       profiles[i].FormsOf(entry).original);
    const Outcome parallel = convertWithJobs("4");

    EXPECT_EQ(single.run.status, 0);
    EXPECT_EQ(parallel.run.status, single.run.status);
    EXPECT_EQ(parallel.run.out, single.run.out);
    EXPECT_EQ(parallel.run.err, single.run.err);
    EXPECT_EQ(parallel.report, single.report);
    // A plain truth check, so a mismatch does not print the contents of every file.
    EXPECT_TRUE(parallel.files == single.files);
    for (std::size_t i = 0; i < profiles.size(); ++i)
        for (const fixtures::TreeEntry& entry : profiles[i].Entries()) {
            const std::string file = "p" + std::to_string(i) + "/" + entry.relativePath;
            // Two runs that agree could still both be wrong, so the result of the single worker is
            // also held against the form known from generating the files. The parallel run is
            // covered through its equality with this one. at() throws if a file has gone.
            EXPECT_EQ(single.files.at(file),
                      profiles[i].FormsOf(entry).In(fixtures::Form::ConsoleConverted))
                << file;
        }
}

TEST_F(Cli, UsageErrorsExitTwoAndTouchNothing) {
    Write("fav", kSmallTree);
    const std::string fav = tree.Path("fav");
    // One fault per line: no command, an unknown command, a missing folder, a file that is no
    // shortcut, an option that status does not take, a job count of zero, and a report whose
    // folder does not exist.
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {"frobnicate", fav},
        {"convert", tree.Path("missing")},
        // A good folder first: nothing is done before every argument has been checked.
        {"convert", fav, tree.Path("fav/notes.txt")},
        {"status", "--dry-run", fav},
        {"convert", "--jobs", "0", fav},
        {"convert", "--report", tree.Path("missing/report.jsonl"), fav},
    };
    for (const std::vector<std::string>& commandLine : commandLines) {
        std::string shown;
        for (const std::string& argument : commandLine) shown += " " + argument;
        SCOPED_TRACE("vostrane-cli" + shown);
        const CliRun run = RunCli(commandLine);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // Needed beside the loop below, which would pass without checking anything if the error
        // stream were empty.
        EXPECT_NE(run.err, "");
        // The command-line parser's lines too say which program speaks.
        for (const std::string& line : Lines(run.err))
            EXPECT_EQ(line.rfind("vostrane-cli: ", 0), 0u) << line;
    }
    // Compared once after all the command lines, as none of them may have changed a file; those
    // naming "fav" had files there to convert.
    ExpectFiles("fav", kSmallTree, false);
}

// There is no Favorites folder on Linux, and on Windows the shell may not find one.
TEST_F(Cli, WithoutAFolderAndWithoutAFavoritesFolderTheStatusIsTwo) {
#ifdef _WIN32
    // A named object, so that it lives until the test ends and covers the run below; a temporary
    // would be gone before the program starts.
    const e2e::FavoritesLookupBreak noFavorites;
#endif
    const CliRun run = RunCli({"convert"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vostrane-cli: お気に入りフォルダ取得失敗! FOLDER か FILE を指定してください。\n");
}

#ifdef _WIN32
// What a logon script runs.
TEST_F(Cli, WithoutAFolderTheCurrentUsersFavoritesAreRewritten) {
    e2e::PrefixFavorites favorites;
    // Put in a subfolder, so the run also has to descend from the Favorites folder it found by
    // itself.
    favorites.Write("cli\\a.url", kSmallTree[0].original);
    const CliRun run = RunCli({"convert", "--quiet"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    // With --quiet and no error expected, the file itself is the evidence that the right folder
    // was found.
    EXPECT_EQ(favorites.Read("cli\\a.url"), kSmallTree[0].converted);
}
#endif

}  // namespace
