// vostrane-cli over a profile share, as an administrator runs it over what users left there
// (profile_share.h): natively and as the x86_64 .exe under Wine. Each user's folder is run
// alone, on a share of its own, by its exit status, the lines that name what it could not work
// on, its report, and the bytes of every file it had no business changing, the victim's above
// all; then the whole share at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_harness.h"
#include "firefox_files.h"
#include "fixture_bookmarks.h"
#include "generated_tree.h"
#include "places_fixture.h"
#include "profile_share.h"
#include "test_tree.h"

namespace {

using nlohmann::json;
using profile_share::Changes;
using profile_share::MakeProfileShare;
using profile_share::Named;
using profile_share::ShareCase;

const char kLeadsOut[] = "a linked folder leading out of the folder: not followed";

// Every file below the root by its bytes; none where it cannot be read as a file, as a link to
// a folder on Windows.
using Contents = std::map<std::string, std::optional<std::string>>;

Contents ContentsOf(const TestTree& tree) {
    Contents contents;
    for (const std::string& file : tree.Files()) {
        try {
            contents[file] = tree.Read(file);
        } catch (const std::runtime_error&) {
            contents[file] = std::nullopt;
        }
    }
    return contents;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Named ".url" in any case.
bool IsShortcut(const std::string& file) {
    std::string end = file.substr(file.size() < 4 ? 0 : file.size() - 4);
    for (char& ch : end) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return end == ".url";
}

// `err` holds a line that names each of `named` after `verb`, with its reason.
void ExpectNamedOnStandardError(const TestTree& tree, const std::string& err,
                                const std::string& verb, const std::vector<Named>& named) {
    for (const Named& n : named) {
        const std::string start = "vostrane-cli: " + verb + ": " + Shown(tree.Path(n.path)) + " (";
        bool found = false;
        for (const std::string& line : Lines(err)) found |= line == start + n.reason + ")";
        EXPECT_TRUE(found) << n.path << " (" << n.reason << ") in:\n" << err;
    }
}

// The report holds an object for each of `named` (a file's or a store's) with its reason.
void ExpectReported(const TestTree& tree, const std::vector<json>& report,
                    const std::vector<Named>& named) {
    for (const Named& n : named) {
        bool found = false;
        for (const json& object : report) {
            if (object.value("path", "") != Shown(tree.Path(n.path))) continue;
            const std::string reason = object.contains("store")
                                           ? object["store"].value("refused", "")
                                           : object.value("reason", "");
            found |= reason == n.reason;
        }
        EXPECT_TRUE(found) << n.path << " (" << n.reason << ") not reported";
    }
}

// The tree holds what it held `before`, but for `changes` (the files with their bytes after, the
// databases routed) where `changed`, and the report `report`.
void ExpectTree(const TestTree& tree, const Contents& before, const Changes& changes, bool changed,
                const std::string& report) {
    auto unjudged = [&](const std::string& file) {
        for (const std::string& profile : changes.firefoxProfiles)
            if (StartsWith(file, profile + "/")) return true;
        return std::find(changes.unjudged.begin(), changes.unjudged.end(), file) !=
               changes.unjudged.end();
    };
    const Contents after = ContentsOf(tree);
    std::set<std::string> files;
    for (const auto& [file, bytes] : before) files.insert(file);
    for (const auto& [file, bytes] : after) files.insert(file);
    for (const std::string& file : files) {
        if (file == report || unjudged(file)) continue;
        const auto was = before.find(file);
        const auto is = after.find(file);
        ASSERT_TRUE(is != after.end()) << file << " is gone";
        ASSERT_TRUE(was != before.end()) << file << " was made";
        const auto expected = changes.files.find(file);
        // Not EXPECT_EQ: its message would print a database's bytes.
        if (changed && expected != changes.files.end())
            EXPECT_TRUE(is->second == expected->second) << file << " is not as converted";
        else
            EXPECT_TRUE(is->second == was->second) << file << " changed";
    }
    for (const std::string& profile : changes.firefoxProfiles)
        EXPECT_EQ(Database(tree.Path(profile + "/places.sqlite")).Query(kBookmarkAddresses),
                  QueryFixture(changed ? firefox_files::firefox_places_routed
                                       : firefox_files::firefox_places,
                               kBookmarkAddresses))
            << profile;
}

void ExpectCase(TestTree& tree, const ShareCase& c) {
    const Contents made = ContentsOf(tree);
    const std::string given = tree.Path(c.given);
    auto run = [&](const std::vector<std::string>& arguments) {
#ifndef _WIN32
        if (c.asNobody) return RunCliAsNobody(arguments);
#endif
        return RunCli(arguments);
    };

    const CliRun status = run({"status", given});
    EXPECT_EQ(status.status, c.statusExit) << status.err;
    ExpectNamedOnStandardError(tree, status.err, "読めませんでした", c.statusNamed);
    ExpectTree(tree, made, {{}, {}, c.converted.unjudged}, false, "");

    std::vector<std::string> convert = {"convert", "--report", tree.Path(c.report), given};
    if (c.dryRun) convert.push_back("--dry-run");
    const CliRun converted = run(convert);
    EXPECT_EQ(converted.status, c.convertExit) << converted.err;
    // A dry run lists each change before what it counts.
    if (c.dryRun) {
        EXPECT_TRUE(EndsWith(converted.out, c.convertOut)) << converted.out;
    } else {
        EXPECT_EQ(converted.out, c.convertOut);
    }
    ExpectNamedOnStandardError(tree, converted.err, "書き換えられませんでした", c.convertNamed);
    const std::vector<json> report = ReportObjects(tree.Read(c.report));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.back()["summary"]["command"], "convert");
    EXPECT_EQ(report.back()["summary"]["dry_run"], c.dryRun);
    ExpectReported(tree, report, c.convertNamed);
    // Written where the walk goes, under a shortcut's name, the report is never walked.
    for (const json& object : report)
        EXPECT_NE(object.value("path", ""), Shown(tree.Path(c.report)));
    ExpectTree(tree, made, c.converted, !c.dryRun, c.report);
    if (c.dryRun) return;

    run({"revert", given});
    ExpectTree(tree, made, c.converted, false, c.report);
    if (c.followed.files.empty() && c.followed.firefoxProfiles.empty()) return;

    const Contents revertedContents = ContentsOf(tree);
    const CliRun followed = run({"convert", "--follow-links", given});
    EXPECT_EQ(followed.err.find("not followed"), std::string::npos) << followed.err;
    Changes all = c.converted;
    all.files.insert(c.followed.files.begin(), c.followed.files.end());
    all.firefoxProfiles.insert(all.firefoxProfiles.end(), c.followed.firefoxProfiles.begin(),
                               c.followed.firefoxProfiles.end());
    ExpectTree(tree, revertedContents, all, true, c.report);
}

class ProfileShare : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto* browser : {&fixture_bookmarks::Chromium(), &fixture_bookmarks::Firefox()})
            if (fixtures::kNetworkSuffix != browser->suffix)
                GTEST_SKIP() << "the browsers' files were routed to " << browser->suffix;
    }
};

// Each case on a share of its own, since following its links changes the victim.
TEST_F(ProfileShare, EachUsersFolderAlone) {
    std::size_t count = 1;
    for (std::size_t i = 0; i < count; ++i) {
        TestTree tree;
        const std::vector<ShareCase> cases = MakeProfileShare(tree);
        count = cases.size();
        const ShareCase& c = cases[i];
        SCOPED_TRACE(c.name);
        if (!c.unavailable.empty()) {
            // Not gtest's own word for a skip: the other cases of the table did run.
            std::printf("case left out here: %s: %s\n", c.name.c_str(), c.unavailable.c_str());
        } else {
            ExpectCase(tree, c);
        }
    }
}

// A glob over the whole share: each link a user made is named where the walk meets it, as is
// each bad database it finds, and nothing else; the shortcut files are converted, and nothing
// else changes, of the victim's above all.
TEST_F(ProfileShare, TheWholeShareAtOnce) {
    TestTree tree;
    const std::vector<ShareCase> cases = MakeProfileShare(tree);
    const Contents made = ContentsOf(tree);
    const std::string share = tree.Path(profile_share::kShare);
    std::vector<Named> statusNamed;
    std::vector<Named> convertNamed;
    Changes shortcuts;
    for (const ShareCase& c : cases) {
        if (!c.unavailable.empty()) continue;
        // The administrator opens the folder that nobody may open.
        if (c.asNobody) {
            const std::string folder = std::string(profile_share::kShare) + "/" + c.name + "/";
            for (const auto& [file, bytes] : made)
                if (StartsWith(file, folder)) shortcuts.unjudged.push_back(file);
            continue;
        }
        if (!c.link.empty()) {
            statusNamed.push_back({c.link, kLeadsOut});
            convertNamed.push_back({c.link, kLeadsOut});
        } else if (c.namedByAWalk) {
            statusNamed.insert(statusNamed.end(), c.statusNamed.begin(), c.statusNamed.end());
            convertNamed.insert(convertNamed.end(), c.convertNamed.begin(), c.convertNamed.end());
        }
        for (const auto& [file, bytes] : c.converted.files)
            if (IsShortcut(file)) shortcuts.files[file] = bytes;
    }

    const CliRun status = RunCli({"status", "--quiet", share});
    EXPECT_EQ(status.status, 1);
    ExpectNamedOnStandardError(tree, status.err, "読めませんでした", statusNamed);
    EXPECT_EQ(Lines(status.err).size(), statusNamed.size()) << status.err;

    const std::string report = std::string(profile_share::kReports) + "/share.jsonl";
    const CliRun converted = RunCli({"convert", "--report", tree.Path(report), share});
    EXPECT_EQ(converted.status, 1);
    ExpectNamedOnStandardError(tree, converted.err, "書き換えられませんでした", convertNamed);
    EXPECT_EQ(Lines(converted.err).size(), convertNamed.size()) << converted.err;
    ExpectReported(tree, ReportObjects(tree.Read(report)), convertNamed);
    ExpectTree(tree, made, shortcuts, true, report);
}

}  // namespace
