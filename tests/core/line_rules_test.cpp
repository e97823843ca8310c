#include "line_rules.h"

#include <gtest/gtest.h>

#include <string>

using vostrane::Direction;

namespace {

const std::string S = ".mirel.net:8090";

std::string Convert(const std::string& line) { return vostrane::RewriteLine(line, Direction::Convert, S); }
std::string Revert(const std::string& line) { return vostrane::RewriteLine(line, Direction::Revert, S); }

struct LineCase {
    std::string read;
    std::string converted;
    std::string reverted;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.read; }

class LineRules : public testing::TestWithParam<LineCase> {};

TEST_P(LineRules, ConvertAndRevert) {
    const LineCase& c = GetParam();
    EXPECT_EQ(Convert(c.read), c.converted) << c.read;
    EXPECT_EQ(Revert(c.read), c.reverted) << c.read;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineRules,
    testing::Values(
        LineCase{"URL=http://host/dir/page.htm", "URL=http://host" + S + "/dir/page.htm", "URL=http://host/dir/page.htm"},
        LineCase{"URL=http://host" + S + "/dir/page.htm", "URL=http://host" + S + "/dir/page.htm", "URL=http://host/dir/page.htm"},
        LineCase{"BASEURL=http://host/", "BASEURL=http://host" + S + "/", "BASEURL=http://host/"},
        LineCase{"URL=http://host:8080/a", "URL=http://host:8080" + S + "/a", "URL=http://host:8080/a"},
        LineCase{"URL=file:///C:/a.htm", "URL=file://" + S + "/C:/a.htm", "URL=file:///C:/a.htm"},
        LineCase{"URL=http://host/a//b", "URL=http://host" + S + "/a//b", "URL=http://host/a//b"},
        LineCase{"URL=ms-help://x/y", "URL=ms-help://x/y", "URL=ms-help://x/y"},
        LineCase{"URL=ms-help://x" + S + "/y", "URL=ms-help://x" + S + "/y", "URL=ms-help://x" + S + "/y"},
        LineCase{"url=http://host/", "url=http://host/", "url=http://host/"},
        LineCase{"URL=http://host/?q=" + S, "URL=http://host/?q=" + S, "URL=http://host/?q="},
        LineCase{"URL=http://host" + S + S + "/", "URL=http://host" + S + S + "/", "URL=http://host" + S + "/"},
        // The host ends at a query or fragment too, and at the end of the line.
        LineCase{"URL=http://host?q=/x", "URL=http://host" + S + "?q=/x", "URL=http://host?q=/x"},
        LineCase{"URL=http://host#top/x", "URL=http://host" + S + "#top/x", "URL=http://host#top/x"},
        LineCase{"URL=http://host", "URL=http://host" + S, "URL=http://host"},
        LineCase{"URL=https://user@host:443", "URL=https://user@host:443" + S, "URL=https://user@host:443"},
        // Without "//" there is no host to route.
        LineCase{"URL=mailto:someone@example.com", "URL=mailto:someone@example.com", "URL=mailto:someone@example.com"},
        LineCase{"URL=javascript:void(0)", "URL=javascript:void(0)", "URL=javascript:void(0)"},
        // Only lines holding "URL=" change; an address elsewhere is left alone.
        LineCase{"IconFile=http://host/favicon.ico", "IconFile=http://host/favicon.ico", "IconFile=http://host/favicon.ico"},
        LineCase{"[InternetShortcut]", "[InternetShortcut]", "[InternetShortcut]"},
        LineCase{"", "", ""},
        // Bytes of code page 932 pass through; 0x5C trail bytes are no separators here.
        LineCase{"URL=http://host/\x95\x5c/\x83\x5c", "URL=http://host" + S + "/\x95\x5c/\x83\x5c", "URL=http://host/\x95\x5c/\x83\x5c"},
        // A near miss of the suffix is not the suffix.
        LineCase{"URL=http://host.mirel.net:809/", "URL=http://host.mirel.net:809" + S + "/", "URL=http://host.mirel.net:809/"}));

TEST(ShortcutFilePath, NeedsDotUrlInLowerOrUpperCase) {
    const struct {
        const char* path;
        bool isShortcut;
    } cases[] = {
        {"C:\\Fav\\a.url", true},         {"C:\\Fav\\a.URL", true},
        {"C:\\Fav\\a.url.bak", true},     {"C:\\Fav\\a.url.tmp", true},
        {"C:\\my.url\\readme.txt", true}, {"C:\\Fav\\notes.url.txt", true},
        {"C:\\Fav\\a.Url", false},        {"C:\\Fav\\a.uRL", false},
        {"C:\\Fav\\a.lnk", false},        {"C:\\Fav\\url", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(vostrane::IsShortcutFilePath(c.path), c.isShortcut) << c.path;
}

TEST(RewriteText, LineEndsBecomeCrLfAndOtherBytesPassThrough) {
    const struct {
        std::string input;
        std::string output;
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
        {"\x1a" "a\n", "\x1a" "a\r\n", false},  // Ctrl-Z does not end the file
        {"[InternetShortcut]\nURL=http://h/x", "[InternetShortcut]\r\nURL=http://h" + S + "/x\r\n", true},
        {"[DEFAULT]\r\nBASEURL=http://h/\r\n[InternetShortcut]\r\nURL=http://h/\r\n",
         "[DEFAULT]\r\nBASEURL=http://h" + S + "/\r\n[InternetShortcut]\r\nURL=http://h" + S + "/\r\n", true},
    };
    for (const auto& c : cases) {
        std::string output;
        bool changed = true;
        ASSERT_TRUE(vostrane::RewriteText(c.input, Direction::Convert, S, output, changed));
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(changed, c.changed);
    }
}

TEST(RewriteText, RefusesBytesThatAreNoText) {
    std::string output;
    bool changed = true;
    EXPECT_FALSE(vostrane::RewriteText(std::string("URL=http://h/\0x", 15), Direction::Convert, S, output, changed));
    EXPECT_FALSE(changed);
}

TEST(RewriteText, RevertUndoesConvertAndConvertIsIdempotent) {
    const std::string original =
        "[DEFAULT]\r\nBASEURL=http://a:81/p?q\r\n[InternetShortcut]\r\nURL=http://a:81/p?q\r\n"
        "URL=ms-help://x/y\r\nURL=http://b\r\nIconIndex=1\r\n";
    std::string converted, again, reverted;
    bool changed = false;
    ASSERT_TRUE(vostrane::RewriteText(original, Direction::Convert, S, converted, changed));
    EXPECT_TRUE(changed);
    ASSERT_TRUE(vostrane::RewriteText(converted, Direction::Convert, S, again, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(again, converted);
    ASSERT_TRUE(vostrane::RewriteText(converted, Direction::Revert, S, reverted, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(reverted, original);
}

TEST(TextCarriesSuffix, FirstLineHoldingUrlDecides) {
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
    for (const auto& c : cases) EXPECT_EQ(vostrane::TextCarriesSuffix(c.text, S), c.carries) << c.text;
}

}  // namespace
