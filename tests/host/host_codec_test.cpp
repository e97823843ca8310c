// The host's framing, messages and passes as tables: framed bytes in, framed replies and report
// lines out, with no process and no disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "session.h"

namespace {

using json = nlohmann::json;
using vostrane::host::EncodeFrame;
using vostrane::host::kMaxReplyBytes;
using vostrane::host::kMaxRequestBytes;
using vostrane::host::Server;

// Stands in for the report file: it keeps the profiles and lines the server hands over, so a test
// can compare them after feeding bytes. Both methods record their argument before they return
// `writable`, so what was tried can still be seen when the sink claims to fail.
class MemoryReport : public vostrane::host::ReportSink {
public:
    bool Begin(const std::string& profile) override {
        profiles.push_back(profile);
        return writable;
    }
    bool Write(std::string_view line) override {
        // Parsing makes every report line prove itself whole JSON: a malformed line throws out of
        // the server's call and fails the test.
        lines.push_back(json::parse(line));
        return writable;
    }

    // Set this to false before the first message to make both opening the report and writing to it
    // fail.
    bool writable = true;
    std::vector<std::string> profiles;
    std::vector<json> lines;
};

// Takes well-formed JSON only, since dump() throws on a string that is not UTF-8. Bodies that are
// broken on purpose go to EncodeFrame as raw text instead.
std::string Framed(const json& message) { return EncodeFrame(message.dump()); }

// Gives the four length bytes alone, in the machine's byte order, so a test can announce a length
// that the bytes after it do not match.
std::string Prefix(std::uint32_t length) {
    std::string prefix(4, '\0');
    std::memcpy(&prefix[0], &length, 4);
    return prefix;
}

// The replies in `framed`, each checked to be one whole frame below the browser's limit.
std::vector<json> Replies(const std::string& framed) {
    // Walks the frames by their lengths: a reply of 15 bytes moves `at` from 0 to 19, where the
    // next prefix starts. The checks are EXPECT and not ASSERT because gtest's ASSERT macros
    // return without a value, which a function returning a vector cannot do.
    std::vector<json> replies;
    std::size_t at = 0;
    while (at < framed.size()) {
        EXPECT_GE(framed.size() - at, 4u);
        std::uint32_t length = 0;
        std::memcpy(&length, framed.data() + at, 4);
        EXPECT_LT(length, kMaxReplyBytes);
        EXPECT_LE(at + 4 + length, framed.size());
        replies.push_back(json::parse(framed.substr(at + 4, length)));
        at += 4 + length;
    }
    return replies;
}

// The defaults make a valid message out of bookmarks alone, so a test names just the field it is
// about. The order of the parameters means that a changed profile needs direction and pass spelled
// out too.
json Route(const json& bookmarks, const char* direction = "convert", const char* pass = "p1",
           const char* profile = "prof") {
    return {{"type", "route"},
            {"direction", direction},
            {"profile", profile},
            {"pass", pass},
            {"bookmarks", bookmarks}};
}

json Summary(const char* pass = "p1") { return {{"type", "summary"}, {"pass", pass}}; }

// The smallest bookmark the host accepts: name, folders and managed are left out. Converted it
// needs a change, reverted it is kept, because its address is not a routed one; the interrupted
// passes further down count on that difference.
const json kOneBookmark = json::array({{{"id", "1"}, {"url", "http://a.example/x"}}});

TEST(HostFraming, MessagesCutAnywhereAreReadWhole) {
    // Two whole messages and one stray byte, which begins a length that never gets finished. The
    // stray byte must bring no reply, so two are expected and not three.
    const std::string stream = Framed(Route(kOneBookmark)) + Framed(Summary()) + "\x05";
    MemoryReport wholeReport;
    Server whole(wholeReport);
    const std::vector<json> expected = Replies(whole.Feed(stream));
    ASSERT_EQ(expected.size(), 2u);
    // Sizes 1, 2 and 3 cut inside the four length bytes, while 5 and 7 deliver the first length
    // together with the start of its body. Each size gets a server and report of its own, as the
    // server keeps unread bytes and the open pass between calls.
    for (std::size_t piece : {1, 2, 3, 5, 7}) {
        SCOPED_TRACE(piece);
        MemoryReport report;
        Server server(report);
        std::string replies;
        // The last piece may be shorter, because substr stops at the end of the stream.
        for (std::size_t at = 0; at < stream.size(); at += piece)
            replies += server.Feed(std::string_view(stream).substr(at, piece));
        EXPECT_EQ(Replies(replies), expected);
        // The cuts must not show in the report either: the same lines in the same order as from
        // the single call.
        EXPECT_EQ(report.lines, wholeReport.lines);
    }
}

TEST(HostFraming, AMessageTooLongIsSkippedAndTheHostServesOn) {
    MemoryReport report;
    Server server(report);
    // One byte past the limit, then a message the host must still read from its start.
    const std::string tooLong =
        Prefix(kMaxRequestBytes + 1) + std::string(kMaxRequestBytes + 1, '{');
    // The summary names a pass that was never opened, so unknown_pass proves it was read as a
    // message. Skipping one byte too few or too many of the long body would shift the next length
    // and lose it.
    std::vector<json> replies = Replies(server.Feed(tooLong + Framed(Summary())));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0]["code"], "too_long");
    EXPECT_EQ(replies[1]["code"], "unknown_pass");

    // Exactly at the limit is read: a summary padded with blanks.
    std::string padded = Summary().dump();
    // The blanks go in just before the closing brace, where JSON allows them, so the meaning stays
    // the same. The count is worked out from the size before the insert, which brings the body to
    // kMaxRequestBytes exactly.
    padded.insert(padded.size() - 1, std::string(kMaxRequestBytes - padded.size(), ' '));
    replies = Replies(server.Feed(EncodeFrame(padded)));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["code"], "unknown_pass");
}

TEST(HostFraming, AHugeLengthIsAnsweredAtOnceAndNothingOfItHeld) {
    MemoryReport report;
    Server server(report);
    // The prefix announces 4,294,967,295 bytes, and eight of them follow. The error has to come
    // from the length alone, since the rest of the body never arrives.
    const std::vector<json> replies = Replies(server.Feed(Prefix(0xFFFFFFFFu) + "{\"type\":"));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["code"], "too_long");
}

TEST(HostFraming, AStreamCutShortActsOnNothing) {
    // The first cut ends inside the length; its size is given because the zero byte would
    // otherwise end the literal. The second holds the length and 26 bytes of the body.
    for (const std::string& cut :
         {std::string("\x10\x00", 2), Framed(Route(kOneBookmark)).substr(0, 30)}) {
        MemoryReport report;
        Server server(report);
        // Neither the partial message nor End() after it may open a pass, so not even an
        // interrupted summary is written.
        EXPECT_EQ(server.Feed(cut), "");
        server.End();
        EXPECT_TRUE(report.lines.empty());
    }
}

TEST(HostMessages, EachBadMessageGetsItsErrorAndTheHostServesOn) {
    // One character more than the 64-character ids that the full batch below sends and gets
    // answered.
    const std::string longToken(65, 'a');
    json tooMany = json::array();
    // One bookmark more than the 2000 that the full batch below sends in a single message.
    for (int i = 0; i < 2001; ++i)
        tooMany.push_back({{"id", std::to_string(i)}, {"url", "http://a/"}});
    // The rows show the order of the checks: first the JSON, then the shape and types of the
    // fields, then the spelling of tokens, and last whether the pass is open. A summary whose pass
    // is 5 gives bad_message, an empty pass gives bad_token, and "p1" gives unknown_pass.
    const struct {
        const char* what;
        // Raw text and not json, because several rows could not be built or dumped as JSON.
        std::string body;
        const char* code;
    } cases[] = {
        {"empty", "", "not_json"},
        {"not JSON", "route please", "not_json"},
        {"cut JSON", R"({"type":"route")", "not_json"},
        {"not UTF-8", "{\"type\":\"summary\",\"pass\":\"\xff\"}", "not_json"},
        {"an array", "[1,2]", "bad_message"},
        {"a string", "\"route\"", "bad_message"},
        {"nested too deep", std::string(300, '[') + std::string(300, ']'), "bad_message"},
        {"no type", R"({"pass":"p1"})", "bad_message"},
        {"type not a string", R"({"type":1,"pass":"p1"})", "bad_message"},
        {"unknown type", R"({"type":"hello","pass":"p1"})", "unknown_type"},
        {"no pass", R"({"type":"summary"})", "bad_message"},
        {"pass a number", R"({"type":"summary","pass":5})", "bad_message"},
        {"pass empty", R"({"type":"summary","pass":""})", "bad_token"},
        {"pass too long", Summary(longToken.c_str()).dump(), "bad_token"},
        {"profile with a slash", Route(kOneBookmark, "convert", "p1", "../x").dump(), "bad_token"},
        {"profile with a backslash", Route(kOneBookmark, "convert", "p1", "a\\b").dump(),
         "bad_token"},
        {"profile with a dot", Route(kOneBookmark, "convert", "p1", "a.jsonl").dump(), "bad_token"},
        {"profile not ASCII", Route(kOneBookmark, "convert", "p1", "prof\xc3\xa9").dump(),
         "bad_token"},
        {"direction off", Route(kOneBookmark, "off").dump(), "bad_message"},
        {"bookmarks an object", Route(json::object()).dump(), "bad_message"},
        {"too many bookmarks", Route(tooMany).dump(), "bad_message"},
        {"bookmark without url", Route(json::array({{{"id", "1"}}})).dump(), "bad_message"},
        {"url a number", Route(json::array({{{"id", "1"}, {"url", 5}}})).dump(), "bad_message"},
        {"id a number", Route(json::array({{{"id", 1}, {"url", "http://a/"}}})).dump(),
         "bad_message"},
        {"id with a slash", Route(json::array({{{"id", "1/2"}, {"url", "http://a/"}}})).dump(),
         "bad_token"},
        {"folders of numbers",
         Route(json::array({{{"id", "1"}, {"url", "http://a/"}, {"folders", {1}}}})).dump(),
         "bad_message"},
        {"managed a string",
         Route(json::array({{{"id", "1"}, {"url", "http://a/"}, {"managed", "yes"}}})).dump(),
         "bad_message"},
        {"outcome without ok",
         json({{"type", "outcome"}, {"pass", "p1"}, {"outcomes", {{{"id", "1"}}}}}).dump(),
         "bad_message"},
        {"outcome of no open pass",
         json({{"type", "outcome"}, {"pass", "p1"}, {"outcomes", json::array()}}).dump(),
         "unknown_pass"},
        {"summary of no open pass", Summary().dump(), "unknown_pass"},
    };
    // One server takes all the rows in turn, so a message that left it out of step would fail the
    // rows after it.
    MemoryReport report;
    Server server(report);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The row with the empty body is a frame of length zero, and it too must get its one
        // reply.
        const std::vector<json> replies = Replies(server.Feed(EncodeFrame(c.body)));
        // Stops here when the count is wrong, since the lines below index the first reply.
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0]["type"], "error");
        EXPECT_EQ(replies[0]["code"], c.code);
        EXPECT_FALSE(replies[0]["message"].get<std::string>().empty());
    }
    EXPECT_TRUE(report.profiles.empty()) << "no refused message opens a report";
    const std::vector<json> replies = Replies(server.Feed(Framed(Route(kOneBookmark))));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["type"], "route");
}

TEST(HostRoute, EachAddressGetsTheRulesAnswer) {
    const struct {
        const char* direction;
        const char* url;
        bool managed;
        json result;  // without its id
    } cases[] = {
        {"convert",
         "http://a.example/x",
         false,
         {{"action", "change"}, {"url", "http://a.example.mirel.net:8090/x"}}},
        {"convert",
         "HTTPS://A.example",
         false,
         {{"action", "change"}, {"url", "HTTPS://A.example.mirel.net:8090"}}},
        {"convert", "http://a.example.mirel.net:8090/x", false, {{"action", "keep"}}},
        {"convert", "javascript:alert(1)", false, {{"action", "keep"}}},
        {"convert", "file:///C:/a.html", false, {{"action", "keep"}}},
        {"convert",
         "http://intranet:8080/a",
         false,
         {{"action", "refuse"},
          {"code", "own_port"},
          {"reason", "the address has a port of its own: routed, the browser would drop it"}}},
        {"convert",
         "http://[2001:db8::1]/",
         false,
         {{"action", "refuse"},
          {"code", "ipv6_literal"},
          {"reason", "the address is an IPv6 address: routed, the browser would drop it"}}},
        {"convert",
         "http://a.example/",
         true,
         {{"action", "refuse"},
          {"code", "managed_bookmark"},
          {"reason", "a managed bookmark: the administrator's policy keeps it as it is"}}},
        {"convert", "http://a.example.mirel.net:8090/", true, {{"action", "keep"}}},
        {"revert",
         "http://a.example.mirel.net:8090/x",
         false,
         {{"action", "change"}, {"url", "http://a.example/x"}}},
        {"revert", "http://a.example/x", false, {{"action", "keep"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.direction) + " " + c.url);
        MemoryReport report;
        // A new server for each row, because the rows share the pass "p1", and an open pass does
        // not accept a second direction.
        Server server(report);
        const std::vector<json> replies = Replies(server.Feed(Framed(Route(
            json::array({{{"id", "7"}, {"url", c.url}, {"managed", c.managed}}}), c.direction))));
        ASSERT_EQ(replies.size(), 1u);
        json expected = c.result;
        expected["id"] = "7";
        // Compares the whole reply, so an extra field fails as well. In particular there is no
        // "report" field while the report can be written.
        EXPECT_EQ(replies[0], json({{"type", "route"}, {"pass", "p1"}, {"results", {expected}}}));
    }
}

TEST(HostRoute, EveryReplyStaysBelowTheBrowsersLimit) {
    // One address that alone would not fit.
    {
        MemoryReport report;
        Server server(report);
        // The path alone is as long as the reply limit, so the changed address cannot fit even in
        // an empty reply. The host must answer with a refusal for this bookmark instead of
        // dropping the reply.
        const std::string url = "http://a.example/" + std::string(kMaxReplyBytes, 'x');
        const std::vector<json> replies =
            Replies(server.Feed(Framed(Route(json::array({{{"id", "1"}, {"url", url}}})))));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0]["results"][0]["code"], "reply_too_large");
        ASSERT_EQ(report.lines.size(), 1u);
        EXPECT_EQ(report.lines[0]["code"], "reply_too_large");
    }
    // A full batch whose changes together would not fit: the first ones in full, the rest
    // refused, every one answered in order.
    MemoryReport report;
    Server server(report);
    json bookmarks = json::array();
    for (int i = 0; i < 2000; ++i) {
        // Pads every id with zeros to 64 characters, which keeps the ids distinct while making
        // each result as long as its token allows.
        std::string id = std::to_string(i);
        id.insert(0, 64 - id.size(), '0');
        // The address has 427 characters, which makes a bookmark about 510 bytes and the request
        // about 1,020,000. Each changed result adds the action and the routed host, so the reply
        // would outgrow the request. Changing 410 shifts both sums.
        bookmarks.push_back({{"id", id}, {"url", "http://a.example/" + std::string(410, 'p')}});
    }
    const std::string request = Framed(Route(bookmarks));
    // The limit applies to the body, so the four length bytes are taken off. Were the request too
    // long, the test would meet too_long and say nothing about replies.
    ASSERT_LE(request.size() - 4, kMaxRequestBytes);
    const std::vector<json> replies = Replies(server.Feed(request));
    ASSERT_EQ(replies.size(), 1u);
    const json& results = replies[0]["results"];
    ASSERT_EQ(results.size(), 2000u);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i]["id"], bookmarks[i]["id"]);
        if (results[i]["action"] == "change") {
            // While all results so far are changes, the count equals the index. After a refusal at
            // index 1900 the count stays at 1900, so a change at 1901 would fail here.
            EXPECT_EQ(changed, i) << "the changes come first";
            ++changed;
        } else {
            EXPECT_EQ(results[i]["code"], "reply_too_large");
        }
    }
    // Both bounds are needed: the upper one proves that some results were refused, and the lower
    // one that the host does not stop using its room far too early.
    EXPECT_GT(changed, 1000u);
    EXPECT_LT(changed, 2000u);
    // A refusal is reported at once, while a change waits for its outcome, so at this point the
    // report holds one line per refusal.
    EXPECT_EQ(report.lines.size(), 2000 - changed);
}

TEST(HostPass, WhatTheBrowserDidIsReportedAndSummarized) {
    MemoryReport report;
    Server server(report);
    // One bookmark for each way a pass can go: a is changed, b is turned down by the browser, c
    // proves to be managed, d is refused by the host for its port, e needs no change, and f gets
    // no outcome.
    const json bookmarks = json::array({
        {{"id", "a"},
         {"url", "http://a.example/"},
         {"name", "A"},
         {"folders", {"Bookmarks bar", "仕事"}}},
        {{"id", "b"}, {"url", "http://b.example/"}, {"name", "B"}},
        {{"id", "c"}, {"url", "http://c.example/"}, {"name", "C"}},
        {{"id", "d"}, {"url", "http://d:81/"}, {"name", "D"}},
        {{"id", "e"}, {"url", "chrome://settings/"}, {"name", "E"}},
        {{"id", "f"}, {"url", "http://f.example/"}, {"name", "F"}},
    });
    // The second outcome for a and the one for zz, which was never routed, must be left out of the
    // count. That makes three recorded: a, b and c.
    const json outcomes = {
        {"type", "outcome"},
        {"pass", "p1"},
        {"outcomes",
         {{{"id", "a"}, {"ok", true}},
          {{"id", "b"}, {"ok", false}, {"error", "Invalid URL."}},
          {{"id", "c"}, {"ok", false}, {"error", "Can't modify managed bookmarks."}},
          {{"id", "a"}, {"ok", true}},
          {{"id", "zz"}, {"ok", true}}}}};
    const std::vector<json> replies =
        Replies(server.Feed(Framed(Route(bookmarks, "convert", "p1", "Prof_1-x")) +
                            Framed(outcomes) + Framed(Summary())));
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[1], json({{"type", "outcome"}, {"pass", "p1"}, {"recorded", 3}}));
    // Changed is a, unchanged is e, and failed is d, b, c and f. The four numbers' bookmarks add
    // up to the six that were sent.
    EXPECT_EQ(replies[2], json({{"type", "summary"},
                                {"pass", "p1"},
                                {"changed", 1},
                                {"unchanged", 1},
                                {"failed", 4}}));

    EXPECT_EQ(report.profiles, std::vector<std::string>{"Prof_1-x"});
    // Builds the part that the bookmark lines share and merges the row's own fields in at the top
    // level. A bookmark sent without folders is reported with an empty list, not without the
    // field.
    const auto line = [](const char* id, const char* name, json folders, json rest) {
        json object = {{"profile", "Prof_1-x"},
                       {"pass", "p1"},
                       {"bookmark", {{"folders", folders}, {"name", name}, {"id", id}}}};
        object.update(rest);
        return object;
    };
    // The order follows the moment each fate is known: d while routing, then a, b and c as their
    // outcomes are read, f when the summary closes the pass, and the totals last. The kept
    // bookmark e gets no line. The browser's error text decides between browser_refused for b and
    // managed_bookmark for c, and is itself kept in browser_error.
    const std::vector<json> expected = {
        line("d", "D", json::array(),
             {{"outcome", "failed"},
              {"reason", "the address has a port of its own: routed, the browser would drop it"},
              {"code", "own_port"}}),
        line("a", "A", {"Bookmarks bar", "仕事"}, {{"outcome", "changed"}}),
        line("b", "B", json::array(),
             {{"outcome", "failed"},
              {"reason", "the browser refused the new address"},
              {"code", "browser_refused"},
              {"browser_error", "Invalid URL."}}),
        line("c", "C", json::array(),
             {{"outcome", "failed"},
              {"reason", "a managed bookmark: the administrator's policy keeps it as it is"},
              {"code", "managed_bookmark"},
              {"browser_error", "Can't modify managed bookmarks."}}),
        line("f", "F", json::array(),
             {{"outcome", "failed"},
              {"reason", "the extension did not say what the browser did with it"},
              {"code", "no_outcome"}}),
        {{"profile", "Prof_1-x"},
         {"pass", "p1"},
         {"summary",
          {{"command", "convert"},
           {"dry_run", false},
           {"changed", 1},
           {"unchanged", 1},
           {"not-text", 0},
           {"failed", 4}}}},
    };
    EXPECT_EQ(report.lines, expected);
}

TEST(HostPass, APassNotEndedIsSummarizedAsInterrupted) {
    MemoryReport report;
    Server server(report);
    // A second pass on the port ends the first; the port's end ends the second.
    Replies(server.Feed(Framed(Route(kOneBookmark, "convert", "p1")) +
                        Framed(Route(kOneBookmark, "revert", "p2"))));
    // Without this call the second pass would stay open and have no summary.
    server.End();
    std::vector<json> summaries;
    // Picks out the summaries, because the change left without an outcome has a line of its own.
    for (const json& line : report.lines)
        if (line.contains("summary")) summaries.push_back(line);
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0]["pass"], "p1");
    EXPECT_EQ(summaries[0]["summary"]["failed"], 1) << "the change no one reported";
    EXPECT_EQ(summaries[0]["summary"]["interrupted"], true);
    EXPECT_EQ(summaries[1]["pass"], "p2");
    EXPECT_EQ(summaries[1]["summary"]["command"], "revert");
    EXPECT_EQ(summaries[1]["summary"]["interrupted"], true);
}

TEST(HostPass, APassKeepsItsProfileAndDirection) {
    MemoryReport report;
    Server server(report);
    // The second message changes the profile of the open pass and the third its direction. Both
    // are refused, the reply still names the pass, and the refused profile "two" must not open a
    // report.
    const std::vector<json> replies =
        Replies(server.Feed(Framed(Route(kOneBookmark, "convert", "p1", "one")) +
                            Framed(Route(kOneBookmark, "convert", "p1", "two")) +
                            Framed(Route(kOneBookmark, "revert", "p1", "one"))));
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[1]["code"], "bad_message");
    EXPECT_EQ(replies[1]["pass"], "p1");
    EXPECT_EQ(replies[2]["code"], "bad_message");
    EXPECT_EQ(report.profiles, std::vector<std::string>{"one"});
}

TEST(HostPass, AReportThatCannotBeWrittenIsSaidAndTheRoutingGoesOn) {
    MemoryReport report;
    // Set before the route is fed, since the pass opens its report then.
    report.writable = false;
    Server server(report);
    const std::vector<json> replies =
        Replies(server.Feed(Framed(Route(kOneBookmark)) + Framed(Summary())));
    ASSERT_EQ(replies.size(), 2u);
    // The field appears when the report fails, and the results beside it are the usual ones:
    // losing the report must not stop the bookmarks from being routed.
    EXPECT_EQ(replies[0]["report"], false);
    EXPECT_EQ(replies[0]["results"][0]["action"], "change");
    EXPECT_EQ(replies[1]["report"], false);
    EXPECT_EQ(replies[1]["unchanged"], 0);
}

}  // namespace

// Firefox's add-on names its UUID: the pass begins only once its profile's tags are known, and a
// tagged bookmark is left as it is, in either direction, while the others are routed.
TEST(HostPass, FirefoxsTaggedBookmarksAreLeftAndReported) {
    MemoryReport report;
    // Records each UUID the server asks about, including the time no answer is given.
    std::vector<std::string> asked;
    // The lookup captures this by reference, so setting it later changes what the same server is
    // told.
    bool known = false;
    Server server(report,
                  [&](const std::string& uuid) -> std::optional<std::unordered_set<std::string>> {
                      asked.push_back(uuid);
                      // No value means the tags could not be learned, which differs from an empty
                      // set, meaning a profile without tags.
                      if (!known) return std::nullopt;
                      return std::unordered_set<std::string>{
                          "http://tagged.example/", "http://routed.example.mirel.net:8090/"};
                  });
    const json bookmarks = json::array({
        {{"id", "t"}, {"url", "http://tagged.example/"}, {"name", "T"}},
        {{"id", "u"}, {"url", "http://plain.example/"}, {"name", "U"}},
        {{"id", "r"}, {"url", "http://routed.example.mirel.net:8090/"}, {"name", "R"}},
    });
    const auto route = [&](const char* direction, const char* pass) {
        json message = Route(bookmarks, direction, pass);
        message["addon_uuid"] = "c4a62f8a-0362-4917-8842-d1a9d8baaa4b";
        return Replies(server.Feed(Framed(message)));
    };

    const std::vector<json> unknown = route("convert", "p1");
    // The pass must not begin without the tags: the sole reply is the error, and no report is
    // opened.
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0]["code"], "tags_unknown");
    EXPECT_TRUE(report.profiles.empty());

    known = true;
    // Each direction's actions for T, U and R.
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"convert", {"refuse", "change", "keep"}},
        {"revert", {"keep", "keep", "refuse"}},
    };
    for (const auto& [direction, actions] : cases) {
        SCOPED_TRACE(direction);
        // The direction doubles as the pass id, so the second row opens a new pass instead of
        // turning the direction of an open one.
        const std::vector<json> replies = route(direction, direction);
        ASSERT_EQ(replies.size(), 1u);
        std::vector<std::string> got;
        for (const json& result : replies[0]["results"]) {
            got.push_back(result["action"]);
            if (result["action"] == "refuse") EXPECT_EQ(result["code"], "tagged_in_firefox");
        }
        EXPECT_EQ(got, actions);
    }
    // Three lookups: the one that failed and one for each pass that began. The tags are thus asked
    // for again with a new pass.
    EXPECT_EQ(asked, std::vector<std::string>(3, "c4a62f8a-0362-4917-8842-d1a9d8baaa4b"));
    // Two refusals are reported, T converting and R reverting. The default for "code" lets lines
    // without that field, such as a summary, pass through the count.
    const auto refused = std::count_if(report.lines.begin(), report.lines.end(), [](const json& l) {
        return l.value("code", "") == "tagged_in_firefox";
    });
    EXPECT_EQ(refused, 2);
}
