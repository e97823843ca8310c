// The real vostrane-host started as the browser starts it, with its manifest beside it, and
// talked to through pipes one message at a time: natively, and as the Windows program under
// Wine.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "piped_process.h"
#include "test_tree.h"

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>

#include "utf8_text.h"
#include "wine.h"
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace {

using json = nlohmann::json;

// Serves both as the host's argument and as the entry in its manifest. The two must match to the
// last slash: the same origin without it is refused below.
constexpr const char* kOrigin = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/";
// Firefox's counterpart, listed under allowed_extensions and passed after the manifest's path.
constexpr const char* kAddonId = "vostrane@mirel.net";

// Reads in binary, so Windows does not alter line ends and the copied program and the large report
// compare byte for byte. A file that is not there gives an empty string and no error.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Takes the body as raw text, for messages that are not JSON. The length goes in front as four
// bytes in the machine's order.
std::string Framed(const std::string& body) {
    const auto length = std::uint32_t(body.size());
    std::string framed(4, '\0');
    std::memcpy(&framed[0], &length, 4);
    return framed + body;
}

// A bare literal would convert equally well to a string or to json and not compile, so callers
// wrap raw text in std::string.
std::string Framed(const json& message) { return Framed(message.dump()); }

// The next reply; fails the test when the host ended first.
json NextReply(PipedProcess& host) {
    // Reads exactly one frame, the four length bytes and then that many of body, so the replies
    // after it stay in the pipe for the next call.
    std::string prefix, body;
    if (!host.Receive(4, prefix)) {
        ADD_FAILURE() << "the host ended before its reply";
        return json();
    }
    std::uint32_t length = 0;
    std::memcpy(&length, prefix.data(), 4);
    EXPECT_TRUE(host.Receive(length, body));
    // The last argument turns exceptions off: a malformed reply becomes a discarded value, which
    // the caller's own checks then meet.
    return json::parse(body, nullptr, false);
}

// The host of this build in a folder of its own, with the manifest the browser reads (and it
// reads) beside it, and a report folder only this test uses.
class HostProcess : public ::testing::Test {
protected:
    void SetUp() override {
        tree.MakeFolder("host");
#ifdef _WIN32
        program = tree.Path("host/vostrane-host.exe");
        char localAppData[MAX_PATH];
        ASSERT_EQ(::SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT,
                                     localAppData),
                  S_OK);
        // On Windows the reports go to the user's own application data and not into the test's
        // tree. The process id in the profile keeps runs apart, as in hosttest1234, and TearDown
        // has to remove the file.
        reports = std::string(localAppData) + "\\Vostrane\\reports";
        profile = "hosttest" + std::to_string(::GetCurrentProcessId());
#else
        program = tree.Path("host/vostrane-host");
        ::setenv("XDG_STATE_HOME", tree.Path("state").c_str(), 1);
        // The host finds this folder through XDG_STATE_HOME, which therefore has to be set before
        // a test starts the host.
        reports = tree.Path("state/vostrane/reports");
        profile = "hosttest";
#endif
#ifdef _WIN32
        const std::string built = ToUtf8(e2e::WindowsPathOfBuildFile(VOSTRANE_HOST_PATH));
#else
        const std::string built = VOSTRANE_HOST_PATH;
#endif
        // Write takes a path inside the tree, so the root and its separator are cut off: with the
        // root /tmp/t, /tmp/t/host/vostrane-host becomes host/vostrane-host. Copying the bytes
        // does not bring the execute permission along, so it is set separately outside Windows.
        tree.Write(program.substr(tree.Root().size() + 1), ReadFile(built));
#ifndef _WIN32
        ::chmod(program.c_str(), 0755);
#endif
        WriteManifest(json({{"name", "net.mirel.vostrane"},
                            {"path", program},
                            {"type", "stdio"},
                            {"allowed_origins", {kOrigin}}})
                          .dump());
        // Firefox has a manifest of its own with a different key, allowed_extensions in place of
        // allowed_origins. The host tells the two families apart by them.
        WriteFirefoxManifest(json({{"name", "net.mirel.vostrane"},
                                   {"path", program},
                                   {"type", "stdio"},
                                   {"allowed_extensions", {kAddonId}}})
                                 .dump());
    }
    // Undoes what reaches beyond the tree: the report file on Windows, and elsewhere the variable
    // in the environment of the test process, which later tests would otherwise share.
    void TearDown() override {
#ifdef _WIN32
        ::DeleteFileA(ReportPath().c_str());
#else
        ::unsetenv("XDG_STATE_HOME");
#endif
    }

    void WriteManifest(const std::string& text) {
        tree.Write("host/net.mirel.vostrane.json", text);
    }
    void WriteFirefoxManifest(const std::string& text) {
        tree.Write("host/net.mirel.vostrane.firefox.json", text);
    }
    // Firefox names the manifest it read, then the add-on.
    std::vector<std::string> FirefoxArguments(const char* addon) const {
        return {tree.Path("host/net.mirel.vostrane.firefox.json"), addon};
    }
    // The file is named after the profile in the route message, so this path and Route must use
    // the same `profile`.
    std::string ReportPath() const { return reports + kSeparator + profile + ".jsonl"; }
    // Call this after the host has ended, so that its last lines are written. A missing report
    // gives an empty list, and a line that is not whole JSON throws.
    std::vector<json> ReportLines() const {
        std::vector<json> lines;
        std::istringstream text(ReadFile(ReportPath()));
        for (std::string line; std::getline(text, line);) lines.push_back(json::parse(line));
        return lines;
    }
    json Route(const char* url) const {
        return {{"type", "route"},
                {"direction", "convert"},
                {"profile", profile},
                {"pass", "pass1"},
                {"bookmarks", {{{"id", "12"}, {"url", url}, {"name", "A"}}}}};
    }

    TestTree tree;
    std::string program;
    std::string reports;
    std::string profile;
};

TEST_F(HostProcess, AnswersEachMessageAsItComesAndReportsThePass) {
    // On Windows the browser adds the window it was started from.
    PipedProcess host(program, {kOrigin, "--parent-window=0"});
    // Each reply is awaited before the next message is sent and while the input is still open. A
    // host that held its replies back until the input ended would hang the test here.
    ASSERT_TRUE(host.Send(Framed(Route("http://a.example/x"))));
    const json route = NextReply(host);
    EXPECT_EQ(
        route["results"][0],
        json({{"id", "12"}, {"action", "change"}, {"url", "http://a.example.mirel.net:8090/x"}}));
    ASSERT_TRUE(host.Send(Framed(json{
        {"type", "outcome"}, {"pass", "pass1"}, {"outcomes", {{{"id", "12"}, {"ok", true}}}}})));
    EXPECT_EQ(NextReply(host)["recorded"], 1);
    ASSERT_TRUE(host.Send(Framed(json{{"type", "summary"}, {"pass", "pass1"}})));
    EXPECT_EQ(NextReply(host)["changed"], 1);
    host.CloseInput();
    // Nothing may follow the three replies, since a stray byte on this pipe would be read by the
    // browser as part of a length.
    EXPECT_EQ(host.ReceiveToEnd(), "");
    EXPECT_EQ(host.Wait(), 0);

    const std::vector<json> lines = ReportLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["outcome"], "changed");
    EXPECT_EQ(lines[0]["bookmark"]["name"], "A");
    EXPECT_EQ(lines[1]["summary"]["changed"], 1);
    // The pass was summarized before the input closed, so the field is absent rather than false.
    EXPECT_FALSE(lines[1]["summary"].contains("interrupted"));
}

TEST_F(HostProcess, ServesOnAfterBadInputAndEndsCleanlyWhereverTheInputStops) {
    PipedProcess host(program, {kOrigin});
    std::string tooLong(4, '\0');
    // 1,048,577, one byte more than the longest message the host reads.
    const std::uint32_t length = (std::uint32_t{1} << 20) + 1;
    std::memcpy(&tooLong[0], &length, 4);
    tooLong.append(length, 'x');
    // All three go out together and the replies are read afterwards, in order. The route has to
    // come through after both bad messages, and it opens the pass that the closed input later
    // interrupts.
    ASSERT_TRUE(host.Send(Framed(std::string("not json")) + tooLong + Framed(Route("http://a/"))));
    EXPECT_EQ(NextReply(host)["code"], "not_json");
    EXPECT_EQ(NextReply(host)["code"], "too_long");
    EXPECT_EQ(NextReply(host)["type"], "route");
    // A length no message may have, then the port closes inside it: the pass ends, interrupted.
    ASSERT_TRUE(host.Send(std::string("\xff\xff\xff\xff{\"type\"", 12)));
    EXPECT_EQ(NextReply(host)["code"], "too_long");
    host.CloseInput();
    // An input that stops inside a message is an ordinary end and gives exit code 0, as a browser
    // may close the port at any point.
    EXPECT_EQ(host.Wait(), 0);
    const std::vector<json> lines = ReportLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["summary"]["interrupted"], true);
    EXPECT_EQ(lines.back()["summary"]["failed"], 1) << "the change no one reported";
}

TEST_F(HostProcess, AReportGrownLargeIsSetAsideAtTheNextPass) {
    // The line is 13 bytes long, and it is repeated until the file first passes 8,388,608 bytes.
    // Its "old" field marks the lines that must be gone from the new report.
    const std::string old = "{\"old\":true}\n";
    std::string large;
    while (large.size() <= (std::size_t{8} << 20)) large += old;
#ifdef _WIN32
    ::SHCreateDirectoryExA(nullptr, reports.c_str(), nullptr);
#else
    // The host has not run yet, so the folders it would write to are made here, from the top down.
    tree.MakeFolder("state");
    tree.MakeFolder("state/vostrane");
    tree.MakeFolder("state/vostrane/reports");
#endif
    { std::ofstream(ReportPath(), std::ios::binary) << large; }
    // The report was written through a temporary stream that closed at the end of its statement,
    // so the host finds the file complete.
    PipedProcess host(program, {kOrigin});
    ASSERT_TRUE(host.Send(Framed(Route("http://a/"))));
    // Waiting for the reply makes sure the pass has begun, and with it the move of the old report,
    // before the input closes.
    NextReply(host);
    host.CloseInput();
    EXPECT_EQ(host.Wait(), 0);

    const std::string setAside = reports + kSeparator + profile + ".1.jsonl";
    // The old report moves to the name with .1 in it, unchanged, and the new one starts with lines
    // of this pass.
    EXPECT_EQ(ReadFile(setAside), large);
    const std::vector<json> lines = ReportLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_FALSE(lines.front().contains("old"));
#ifdef _WIN32
    ::DeleteFileA(setAside.c_str());
#endif
}

TEST_F(HostProcess, ServesOnlyTheExtensionsItsManifestsAllow) {
    // A manifest written for one row stays on disk for the rows after it, so moving a row can
    // change what the others are tested against.
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* manifest;              // the Chromium family's, when not the one SetUp wrote
        const char* firefoxManifest;       // Firefox's, likewise
        const char* code;                  // null: served
        const char* servedCode = nullptr;  // served, the route's error: null for none
    } cases[] = {
        {"another extension",
         {"chrome-extension://pppppppppppppppppppppppppppppppp/"},
         nullptr,
         nullptr,
         "origin_refused"},
        {"the origin without its slash",
         {"chrome-extension://abcdefghijklmnopabcdefghijklmnop"},
         nullptr,
         nullptr,
         "origin_refused"},
        {"no origin", {}, nullptr, nullptr, "origin_refused"},
        {"another add-on", FirefoxArguments("other@mirel.net"), nullptr, nullptr, "origin_refused"},
        // Each family is let in by its own manifest only.
        {"the extension's id as an add-on", FirefoxArguments("abcdefghijklmnopabcdefghijklmnop"),
         nullptr, nullptr, "origin_refused"},
        {"the add-on without Firefox's manifest", FirefoxArguments(kAddonId), nullptr,
         R"({"name":"net.mirel.vostrane","allowed_origins":["vostrane@mirel.net"]})",
         "manifest_unreadable"},
        {"no origins allowed",
         {kOrigin},
         R"({"name":"net.mirel.vostrane"})",
         nullptr,
         "manifest_unreadable"},
        {"a manifest not JSON", {kOrigin}, "allowed_origins", nullptr, "manifest_unreadable"},
        // Last: a host that serves may write its report. Firefox's add-on is served, and asked
        // for the UUID that tells its profile's tagged bookmarks, which this route lacks.
        {"Firefox's add-on", FirefoxArguments(kAddonId), "{}",
         R"({"allowed_extensions":["vostrane@mirel.net"]})", nullptr, "bad_message"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.manifest) WriteManifest(c.manifest);
        if (c.firefoxManifest) WriteFirefoxManifest(c.firefoxManifest);
        PipedProcess host(program, c.arguments);
        // The result is not checked, because a host that refuses its caller need not read the
        // message at all.
        host.Send(Framed(Route("http://a/")));
        const json reply = NextReply(host);
        host.CloseInput();
        // One reply and then the end, whether the host refused or served. The exit code tells the
        // two apart: 1 for refused, 0 for served, even when the route itself got an error.
        EXPECT_EQ(host.ReceiveToEnd(), "");
        if (c.code) {
            EXPECT_EQ(reply["code"], c.code);
            EXPECT_EQ(host.Wait(), 1);
            EXPECT_FALSE(std::ifstream(ReportPath()).good()) << "a refused host writes no report";
        } else {
            if (c.servedCode)
                EXPECT_EQ(reply["code"], c.servedCode) << reply;
            else
                EXPECT_EQ(reply["type"], "route") << reply;
            EXPECT_EQ(host.Wait(), 0);
        }
    }
}

}  // namespace
