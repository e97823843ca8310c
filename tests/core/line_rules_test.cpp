// The line rules and the probe rule, by tables over text in memory.
#include "vostrane/line_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "generated_tree.h"
#include "memory_stream.h"
#include "vostrane/text_pipeline.h"

using vostrane::Direction;
using vostrane::testing::MemorySource;
using vostrane::testing::StringSink;

namespace {

// Runs text held in memory through the pipeline and compares what comes out with tables, one row
// for each case, so no file on disk is involved. All rewriting goes through Rewrite, which surveys
// a text and then writes it in one direction; RewriteLine narrows that to a single line for the
// parameterized table. The path checks and the probe test call the library directly. S is the
// suffix from which the expected texts are built.
const std::string& S = fixtures::kNetworkSuffix;
// The suffix without its last byte.
const std::string kNearMiss = S.substr(0, S.size() - 1);

// When the survey finds no text, bytes stays empty, just as for an empty file; isText tells the
// two apart.
struct Rewritten {
    bool isText = false;
    bool lineChanged = false;
    std::string bytes;
};

// Survey has to run before Write on the same pipeline: Write is given no source, so it depends on
// what the pipeline kept from the survey. A new pipeline for each call keeps one text from
// affecting the next.
Rewritten Rewrite(const std::string& text, Direction direction) {
    vostrane::TextPipeline pipeline;
    MemorySource source(text);
    vostrane::TextSurvey survey;
    Rewritten result;
    // EXPECT and not ASSERT: GoogleTest's fatal assertions return without a value, so they do not
    // compile in a function that returns one.
    EXPECT_TRUE(pipeline.Survey(source, direction, S, survey));
    result.isText = survey.isText;
    result.lineChanged = survey.lineChanged;
    if (!survey.isText) return result;
    StringSink sink;
    EXPECT_TRUE(pipeline.Write(direction, S, sink));
    result.bytes = sink.m_bytes;
    return result;
}

// One line, rewritten as the only line of a file and given back without its line end.
std::string RewriteLine(const std::string& line, Direction direction) {
    // The LF makes even an empty line a line: "" goes in as one LF, comes back as CR LF and is cut
    // to "" again. The line must be text, because for refused input bytes is empty, size() - 2
    // wraps round and substr throws.
    std::string bytes = Rewrite(line + "\n", direction).bytes;
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    return bytes.substr(0, bytes.size() - 2);
}

// Both results start from read; reverted is not what comes of reverting converted. With the suffix
// twice in read, converted therefore still has two and reverted has one.
struct LineCase {
    std::string read;
    std::string converted;
    std::string reverted;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase. Without it a failing case would be listed as a dump of the object's bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.read; }

class LineRules : public testing::TestWithParam<LineCase> {};

TEST_P(LineRules, ConvertAndRevert) {
    const LineCase& c = GetParam();
    EXPECT_EQ(RewriteLine(c.read, Direction::Convert), c.converted) << c.read;
    EXPECT_EQ(RewriteLine(c.read, Direction::Revert), c.reverted) << c.read;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineRules,
    testing::Values(
        LineCase{"URL=http://host/dir/page.htm", "URL=http://host" + S + "/dir/page.htm",
                 "URL=http://host/dir/page.htm"},
        LineCase{"URL=http://host" + S + "/dir/page.htm", "URL=http://host" + S + "/dir/page.htm",
                 "URL=http://host/dir/page.htm"},
        LineCase{"BASEURL=http://host/", "BASEURL=http://host" + S + "/", "BASEURL=http://host/"},
        LineCase{"URL=http://host:8080/a", "URL=http://host:8080" + S + "/a",
                 "URL=http://host:8080/a"},
        LineCase{"URL=file:///C:/a.htm", "URL=file://" + S + "/C:/a.htm", "URL=file:///C:/a.htm"},
        LineCase{"URL=http://host/a//b", "URL=http://host" + S + "/a//b", "URL=http://host/a//b"},
        LineCase{"URL=ms-help://x/y", "URL=ms-help://x/y", "URL=ms-help://x/y"},
        LineCase{"URL=ms-help://x" + S + "/y", "URL=ms-help://x" + S + "/y",
                 "URL=ms-help://x" + S + "/y"},
        LineCase{"url=http://host/", "url=http://host/", "url=http://host/"},
        LineCase{"URL=http://host/?q=" + S, "URL=http://host/?q=" + S, "URL=http://host/?q="},
        LineCase{"URL=http://host" + S + S + "/", "URL=http://host" + S + S + "/",
                 "URL=http://host" + S + "/"},
        // The host ends at a query or fragment too, and at the end of the line.
        LineCase{"URL=http://host?q=/x", "URL=http://host" + S + "?q=/x", "URL=http://host?q=/x"},
        LineCase{"URL=http://host#top/x", "URL=http://host" + S + "#top/x",
                 "URL=http://host#top/x"},
        LineCase{"URL=http://host", "URL=http://host" + S, "URL=http://host"},
        LineCase{"URL=https://user@host:443", "URL=https://user@host:443" + S,
                 "URL=https://user@host:443"},
        // ... and at a blank, a tab, a CR or any other control byte: the suffix goes behind the
        // host, never behind what trails it.
        LineCase{"URL=http://host ", "URL=http://host" + S + " ", "URL=http://host "},
        LineCase{"URL=http://host\t; note", "URL=http://host" + S + "\t; note",
                 "URL=http://host\t; note"},
        LineCase{"URL=http://host:81\x1b/x", "URL=http://host:81" + S + "\x1b/x",
                 "URL=http://host:81\x1b/x"},
        LineCase{"URL=http:// host/", "URL=http://" + S + " host/", "URL=http:// host/"},
        // Without "//" there is no host to route.
        LineCase{"URL=mailto:someone@example.com", "URL=mailto:someone@example.com",
                 "URL=mailto:someone@example.com"},
        LineCase{"URL=javascript:void(0)", "URL=javascript:void(0)", "URL=javascript:void(0)"},
        // Only lines holding "URL=" change; an address elsewhere is left alone.
        LineCase{"IconFile=http://host/favicon.ico", "IconFile=http://host/favicon.ico",
                 "IconFile=http://host/favicon.ico"},
        LineCase{"[InternetShortcut]", "[InternetShortcut]", "[InternetShortcut]"},
        LineCase{"", "", ""},
        // Bytes of code page 932 pass through; trail bytes (0x5C among them) end no host.
        LineCase{"URL=http://host/\x95\x5c/\x83\x5c", "URL=http://host" + S + "/\x95\x5c/\x83\x5c",
                 "URL=http://host/\x95\x5c/\x83\x5c"},
        LineCase{"URL=http://\x93\xfa\x96\x7b\x8c\xea.jp/",
                 "URL=http://\x93\xfa\x96\x7b\x8c\xea.jp" + S + "/",
                 "URL=http://\x93\xfa\x96\x7b\x8c\xea.jp/"},
        // A near miss of the suffix is not the suffix.
        LineCase{"URL=http://host" + kNearMiss + "/", "URL=http://host" + kNearMiss + S + "/",
                 "URL=http://host" + kNearMiss + "/"}));

// The extension counts anywhere in the path, so "a.url.bak" and a file in the folder "my.url" both
// pass. Only the two spellings ".url" and ".URL" match; a mixed one such as ".Url" does not.
TEST(ShortcutFilePath, NeedsDotUrlInLowerOrUpperCase) {
    const struct {
        const char* path;
        bool isShortcut;
    } cases[] = {
        {"C:\\Fav\\a.url", true},
        {"C:\\Fav\\a.URL", true},
        {"C:\\Fav\\a.url.bak", true},
        {"C:\\Fav\\a.url.tmp", true},
        {"C:\\my.url\\readme.txt", true},
        {"C:\\Fav\\notes.url.txt", true},
        {"C:\\Fav\\a.Url", false},
        {"C:\\Fav\\a.uRL", false},
        {"C:\\Fav\\a.lnk", false},
        {"C:\\Fav\\url", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vostrane::IsShortcutFilePath(c.path), c.isShortcut) << c.path;
}

// Stricter about the place and looser about the case than IsShortcutFilePath: ".url" has to be the
// very end, but "Site.Url" passes. The two functions disagree on "a.url.tmp" and on "Site.Url", so
// one cannot stand in for the other.
TEST(ShortcutFileName, NeedsTheNameToEndInDotUrlInAnyCase) {
    const struct {
        const char* path;
        bool isShortcut;
    } cases[] = {
        {"C:\\Fav\\a.url", true},
        {"C:\\Fav\\a.URL", true},
        {"C:\\Fav\\Site.Url", true},
        {"/srv/a.uRL", true},
        {"/srv/\x83\x5c.url", true},
        {".url", true},
        {"C:\\Fav\\a.url.tmp", false},
        {"C:\\Fav\\x.url.orig", false},
        {"C:\\Fav\\notes.url.txt", false},
        {"/home/u/web.urls/run.sh", false},
        {"C:\\my.url\\readme.txt", false},
        {"C:\\Fav\\a.lnk", false},
        {"C:\\Fav\\url", false},
        {"a.ur", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vostrane::IsShortcutFileName(c.path), c.isShortcut) << c.path;
}

// An empty text stays empty, while a last line without a line end is given one: "a" becomes "a" CR
// LF. Only a CR directly before LF belongs to the line end, so "a" CR at the end of the text
// becomes "a" CR CR LF.
TEST(RewriteText, LineEndsBecomeCrLfAndOtherBytesPassThrough) {
    const struct {
        std::string input;
        std::string output;
        // Speaks of the suffix only, not of the bytes: "a\nb\n" comes out with CR LF and still
        // counts as not changed.
        bool changed;
    } cases[] = {
        {"", "", false},
        {"\n", "\r\n", false},
        {"a", "a\r\n", false},
        {"a\nb\n", "a\r\nb\r\n", false},
        {"a\r\nb\r\n", "a\r\nb\r\n", false},
        {"a\rb\r\n", "a\rb\r\n", false},  // a lone CR is an ordinary byte
        {"a\r\r\n", "a\r\r\n", false},
        {"a\r", "a\r\r\n", false},
        {"\x1a"
         "a\n",
         "\x1a"
         "a\r\n",
         false},  // Ctrl-Z does not end the file
        {"[InternetShortcut]\nURL=http://h/x", "[InternetShortcut]\r\nURL=http://h" + S + "/x\r\n",
         true},
        {"[DEFAULT]\r\nBASEURL=http://h/\r\n[InternetShortcut]\r\nURL=http://h/\r\n",
         "[DEFAULT]\r\nBASEURL=http://h" + S + "/\r\n[InternetShortcut]\r\nURL=http://h" + S +
             "/\r\n",
         true},
        // CR CR LF line ends, and a last line ending in a lone CR: the CR stays behind the host.
        {"URL=http://h\r\r\nURL=http://h\r",
         "URL=http://h" + S + "\r\r\nURL=http://h" + S + "\r\r\n", true},
    };
    for (const auto& c : cases) {
        const Rewritten rewritten = Rewrite(c.input, Direction::Convert);
        EXPECT_TRUE(rewritten.isText);
        EXPECT_EQ(rewritten.bytes, c.output);
        EXPECT_EQ(rewritten.lineChanged, c.changed);
    }
}

// The length 15 keeps the zero byte and the "x" behind it; without it the string would end after
// 13 bytes and be plain text. The line could be routed, yet lineChanged stays false because the
// text is refused as a whole.
TEST(RewriteText, RefusesBytesThatAreNoText) {
    const Rewritten rewritten = Rewrite(std::string("URL=http://h/\0x", 15), Direction::Convert);
    EXPECT_FALSE(rewritten.isText);
    EXPECT_FALSE(rewritten.lineChanged);
}

// Reverting gives back the exact bytes only because the original already ends each line in CR LF;
// LF ends would come back as CR LF. The lines cover a port with a query, a scheme that is left
// alone, a host at the end of its line and one followed by a blank.
TEST(RewriteText, RevertUndoesConvertAndConvertIsIdempotent) {
    const std::string original =
        "[DEFAULT]\r\nBASEURL=http://a:81/p?q\r\n[InternetShortcut]\r\nURL=http://a:81/p?q\r\n"
        "URL=ms-help://x/y\r\nURL=http://b\r\nURL=http://c \r\nIconIndex=1\r\n";
    const Rewritten converted = Rewrite(original, Direction::Convert);
    EXPECT_TRUE(converted.lineChanged);
    // The second pass finds the suffix in each line it could route, so nothing is added twice and
    // the bytes stay equal.
    const Rewritten again = Rewrite(converted.bytes, Direction::Convert);
    EXPECT_FALSE(again.lineChanged);
    EXPECT_EQ(again.bytes, converted.bytes);
    const Rewritten reverted = Rewrite(converted.bytes, Direction::Revert);
    EXPECT_TRUE(reverted.lineChanged);
    EXPECT_EQ(reverted.bytes, original);
}

// The search is for "URL" in upper case, without the "=": "[URLS]" already decides, and with no
// suffix in it the answer is no, whatever follows. "BASEURL=" decides in the same way, while
// "url=" and "Url=" are passed over. The scheme does not matter here, so an "ms-help" line with
// the suffix gives yes although conversion would never put it there.
TEST(Probe, FirstLineHoldingUrlDecides) {
    const struct {
        std::string text;
        bool carries;
    } cases[] = {
        {"", false},
        {"[InternetShortcut]\r\nIconIndex=0\r\n", false},
        {"URL=http://h" + S + "/\r\n", true},
        {"URL=http://h/\r\n", false},
        {"URL=http://h" + S + "/\r\nURL=http://h/\r\n", true},
        {"URL=http://h/\r\nURL=http://h" + S + "/\r\n", false},
        {"BASEURL=http://h/\r\nURL=http://h" + S + "/\r\n", false},
        {"[URLS]\r\nURL=http://h" + S + "/\r\n", false},
        {"url=x\r\nUrl=x\r\nURL=http://h/?q=" + S, true},  // suffix anywhere, last line without LF
        {"URL=ms-help://x/y\r\n", false},
        {"URL=ms-help://x" + S + "/y\r\n", true},
    };
    // One pipeline serves all rows, so an answer that leaked from the text before would show up as
    // a wrong one here.
    vostrane::TextPipeline pipeline;
    for (const auto& c : cases) {
        MemorySource source(c.text);
        vostrane::ProbeAnswer answer;
        ASSERT_TRUE(pipeline.Probe(source, S, answer));
        EXPECT_EQ(answer.carriesSuffix, c.carries) << c.text;
        EXPECT_TRUE(answer.isText);
    }
}

}  // namespace
