// The Chromium Bookmarks file: its checksums against Python's hashlib over the bytes each table
// spells and against what the browser itself stored, and its rewrite against the files the
// browser wrote before and after it changed the same addresses itself.
#include "bookmarks_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "address_rule.h"
#include "browser_files.h"
#include "fixture_bookmarks.h"
#include "generated_tree.h"
#include "memory_stream.h"

namespace {

using vostrane::Direction;
using vostrane::browsers::chromium::BookmarksFile;

std::string WithChecksums(const std::string& roots, const std::string& md5,
                          const std::string& sha256) {
    return R"({"checksum": ")" + md5 + R"(", "checksum_sha256": ")" + sha256 + R"(", "roots": )" +
           roots + R"(, "version": 1})";
}

// The expected digests are hashlib's over the bytes in each comment: per node its id, its name
// in UTF-16LE, "folder" or "url" and the address.
TEST(BookmarksChecksum, CoversTheThreeRootsInTheBrowsersOrder) {
    const struct {
        const char* what;
        std::string roots;
        const char* md5;
        const char* sha256;
    } cases[] = {
        {// 1 Bar folder, 4 f folder, 5 日本😀 url http://a/, 2 Other folder, 3 Mobile folder,
         // 6 (no name) url https://m/: a name beyond the BMP takes a surrogate pair, and the
         // file's own order of the roots does not count.
         "tree",
         R"({"other": {"children": [], "id": "2", "name": "Other", "type": "folder"},
             "synced": {"children": [{"id": "6", "type": "url", "url": "https://m/"}],
                        "id": "3", "name": "Mobile", "type": "folder"},
             "bookmark_bar": {"children": [{"children": [{"id": "5", "name": "日本😀",
                 "type": "url", "url": "http://a/"}], "id": "4", "name": "f", "type": "folder"}],
                 "id": "1", "name": "Bar", "type": "folder"}})",
         "6c082c05265ce9682de34840f9e226e1",
         "d1a1e7d1c0ff77058867f4cbfbf8cb8cf7a26022458ac77f40ad12c6d266df57"},
        {// 1 b folder, 2 o folder: no "synced" root, as older files have none.
         "no synced root",
         R"({"bookmark_bar": {"children": [], "id": "1", "name": "b", "type": "folder"},
             "other": {"children": [], "id": "2", "name": "o", "type": "folder"}})",
         "f8e62d7f44202b8c3a81673c3cc81861",
         "7e4acf17e3a9bba8c46b11088abb471cc9759782d9d3e3d8256a3d89bec37505"},
        {// 1 b folder, 7 u url http://u/, 2 o folder: children of a bookmark are not read;
         // roots the browser's maker added are not covered.
         "bookmark with children",
         R"({"bookmark_bar": {"children": [{"children": [{"id": "8", "name": "x",
                 "type": "url", "url": "http://x/"}], "id": "7", "name": "u", "type": "url",
                 "url": "http://u/"}], "id": "1", "name": "b", "type": "folder"},
             "workspaces": {"children": [{"id": "9", "name": "w", "type": "url",
                 "url": "http://w/"}], "id": "4", "name": "W", "type": "folder"},
             "other": {"children": [], "id": "2", "name": "o", "type": "folder"}})",
         "5317566cb49764bddf2060caf081ee73",
         "6a8701ecee22b3412fac78dae052dd2c9b40ba96e1fb3f807660e18442d7f740"},
        {// 1 b folder, 7 u url http://example.com/ and 200 times "a", 2 o folder: an address
         // longer than three of MD5's blocks, begun in the middle of one.
         "long address",
         R"({"bookmark_bar": {"children": [{"id": "7", "name": "u", "type": "url",
                 "url": "http://example.com/)" +
             std::string(200, 'a') + R"("}], "id": "1", "name": "b", "type": "folder"},
             "other": {"children": [], "id": "2", "name": "o", "type": "folder"}})",
         "9dc0bc18637c23086cf5173ca685c733",
         "db50134aa794be82b5d387abe35c388eca4e636b2c34aa6f4b96de515b4118dd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BookmarksFile file(WithChecksums(c.roots, c.md5, c.sha256));
        ASSERT_TRUE(file.IsBookmarks());
        const auto sums = file.Compute(file.Urls());
        EXPECT_EQ(sums.md5, c.md5);
        EXPECT_EQ(sums.sha256, c.sha256);
    }
}

struct BrowserPair {
    const char* what;
    const std::string& original;
    const std::string& routed;
};

const BrowserPair kBrowserPairs[] = {
    {"MD5", browser_files::chromium_bookmarks, browser_files::chromium_bookmarks_routed},
    {"MD5 and SHA-256", browser_files::chromium_bookmarks_sha256,
     browser_files::chromium_bookmarks_sha256_routed},
};

TEST(BookmarksChecksum, EqualsWhatTheBrowserStored) {
    for (const BrowserPair& pair : kBrowserPairs) {
        SCOPED_TRACE(pair.what);
        for (const std::string* bytes : {&pair.original, &pair.routed}) {
            const BookmarksFile file(*bytes);
            ASSERT_TRUE(file.IsBookmarks());
            EXPECT_EQ(file.Stored().md5.size(), 32u);
            const auto sums = file.Compute(file.Urls());
            EXPECT_EQ(sums.md5, file.Stored().md5);
            EXPECT_EQ(sums.sha256, file.Stored().sha256);
        }
    }
}

std::string Rewrite(const std::string& bytes, Direction direction) {
    const BookmarksFile file(bytes);
    EXPECT_TRUE(file.IsBookmarks());
    std::vector<std::string> edited;
    for (const auto url : file.Urls())
        edited.push_back(vostrane::browsers::EditAddress(url, direction).edited);
    vostrane::testing::StringSink sink;
    EXPECT_TRUE(file.Write(std::vector<std::string_view>(edited.begin(), edited.end()),
                           vostrane::browsers::chromium::TextEdits(), sink));
    return sink.m_bytes;
}

// The browser changed the same addresses itself, through its bookmarks API: a convert must give
// its file byte for byte, checksums and layout included, and a revert the original.
TEST(BookmarksRewrite, GivesTheFileTheBrowserWritesForTheSameChange) {
    if (fixtures::kNetworkSuffix != fixture_bookmarks::Chromium().suffix)
        GTEST_SKIP() << "the browser's files were routed to "
                     << fixture_bookmarks::Chromium().suffix;
    for (const BrowserPair& pair : kBrowserPairs) {
        SCOPED_TRACE(pair.what);
        EXPECT_EQ(Rewrite(pair.original, Direction::Convert), pair.routed);
        EXPECT_EQ(Rewrite(pair.routed, Direction::Revert), pair.original);
        EXPECT_EQ(Rewrite(pair.routed, Direction::Convert), pair.routed);
    }
}

// Only the addresses change: blanks, escapes, key order and keys nobody knows stay as they were.
TEST(BookmarksRewrite, TouchesNothingButTheAddresses) {
    const std::string s = fixtures::kNetworkSuffix;
    const struct {
        std::string before;
        std::string after;
        std::string reverted;  // as `before`, but for escapes the JSON library writes otherwise
    } cases[] = {
        {R"({"roots":{"other":{"type":"folder","id":"2","children":[]},"bookmark_bar":{"id":"1","type":"folder","children":[{"url":"http:\/\/a\/x","type":"url","id":"3","show_icon":true}]}},"version":1})",
         R"({"roots":{"other":{"type":"folder","id":"2","children":[]},"bookmark_bar":{"id":"1","type":"folder","children":[{"url":"http://a)" +
             s + R"(/x","type":"url","id":"3","show_icon":true}]}},"version":1})",
         R"({"roots":{"other":{"type":"folder","id":"2","children":[]},"bookmark_bar":{"id":"1","type":"folder","children":[{"url":"http://a/x","type":"url","id":"3","show_icon":true}]}},"version":1})"},
        {"{ \"roots\" :\r\n{ \"bookmark_bar\" : { \"children\" : [ { \"id\" : \"3\", \"type\" : "
         "\"url\", \"url\"\t:\n \"https://b/\" } ], \"id\" : \"1\", \"type\" : \"folder\" }, "
         "\"other\" : { \"children\" : [ ], \"id\" : \"2\", \"type\" : \"folder\", "
         "\"meta_info\": {\"url\": \"http://kept/\"} } }, \"sync_metadata\": \"AAEC\", "
         "\"version\": 1 }",
         "{ \"roots\" :\r\n{ \"bookmark_bar\" : { \"children\" : [ { \"id\" : \"3\", \"type\" : "
         "\"url\", \"url\"\t:\n \"https://b" +
             s +
             "/\" } ], \"id\" : \"1\", \"type\" : \"folder\" }, "
             "\"other\" : { \"children\" : [ ], \"id\" : \"2\", \"type\" : \"folder\", "
             "\"meta_info\": {\"url\": \"http://kept/\"} } }, \"sync_metadata\": \"AAEC\", "
             "\"version\": 1 }",
         ""},
        // A bookmark under a root the checksum does not cover stays as it is.
        {R"({"roots":{"bookmark_bar":{"id":"1","type":"folder","children":[]},"other":{"id":"2","type":"folder","children":[]},"workspaces":{"id":"4","type":"folder","children":[{"id":"5","type":"url","url":"http://w/"}]}},"version":1})",
         R"({"roots":{"bookmark_bar":{"id":"1","type":"folder","children":[]},"other":{"id":"2","type":"folder","children":[]},"workspaces":{"id":"4","type":"folder","children":[{"id":"5","type":"url","url":"http://w/"}]}},"version":1})",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        EXPECT_EQ(Rewrite(c.before, Direction::Convert), c.after);
        EXPECT_EQ(Rewrite(c.after, Direction::Revert), c.reverted.empty() ? c.before : c.reverted);
    }
}

TEST(BookmarksFile, TellsABookmarksFileByItsContent) {
    const std::string kRoots =
        R"({"roots": {"bookmark_bar": {"id": "1", "type": "folder", "children": []},)"
        R"( "other": {"id": "2", "type": "folder", "children": []}})";
    const struct {
        std::string bytes;
        bool isBookmarks;
    } cases[] = {
        {"", false},
        {"[InternetShortcut]\r\nURL=http://a/\r\n", false},
        {R"({"roots": {)", false},
        {"[]", false},
        {R"({"profile": {"info_cache": {}}})", false},
        {R"({"roots": {"bookmark_bar": {"id": "1", "type": "folder", "children": []}}})", false},
        // Fields the browser needs, missing, of the wrong kind or given twice.
        {R"({"roots": {"bookmark_bar": {"id": "1", "type": "folder"},
                       "other": {"id": "2", "type": "folder", "children": []}}})",
         false},
        {R"({"roots": {"bookmark_bar": {"id": 1, "type": "folder", "children": []},
                       "other": {"id": "2", "type": "folder", "children": []}}})",
         false},
        {R"({"roots": {"bookmark_bar": {"id": "1", "type": "folder", "children": [
                           {"id": "3", "type": "url"}]},
                       "other": {"id": "2", "type": "folder", "children": []}}})",
         false},
        {R"({"roots": {"bookmark_bar": {"id": "1", "type": "folder", "children": [
                           {"id": "3", "type": "link", "url": "http://a/"}]},
                       "other": {"id": "2", "type": "folder", "children": []}}})",
         false},
        {R"({"roots": {"bookmark_bar": {"id": "1", "type": "folder", "children": [
                           {"id": "3", "type": "url", "url": "http://a/", "url": "http://b/"}]},
                       "other": {"id": "2", "type": "folder", "children": []}}})",
         false},
        {R"({"checksum": 5, "roots": {"bookmark_bar": {"id": "1", "type": "folder",
             "children": []}, "other": {"id": "2", "type": "folder", "children": []}}})",
         false},
        {kRoots + R"(, "version": 1})", true},
        // What Chromium 156 showed of each: no bookmark from a file without version 1, as an
        // integer, or with anything but blanks behind its end.
        {kRoots + R"(})", false},
        {kRoots + R"(, "version": 1.0})", false},
        {kRoots + R"(, "version": 2})", false},
        {kRoots + R"(, "version": "1"})", false},
        {kRoots + R"(, "version": 1} x)", false},
        {kRoots + R"(, "version": 1}{})", false},
        {kRoots + std::string(R"(, "version": 1})") + '\0', false},
        {kRoots + ", \"version\": 1}\n \n", true},
        // JSON throughout, as the browser's reader reads it: a value beside the tree, which the
        // reader only passes over, is read to its end all the same.
        {kRoots + R"(, "version": 1, "x": {"a": [true, false, null, -1.5e3, "\u00e9\n", {}]}})",
         true},
        {kRoots + R"(, "version": 1, "x": {"a": tru}})", false},
        {kRoots + R"(, "version": 1, "x": [1, 2,]})", false},
        {kRoots + R"(, "version": 1, "x": "\q"})", false},
        {kRoots + R"(, "version": 1, "x": "\u12"})", false},
        {kRoots + R"(, "version": 1, "x": 01})", false},
        {kRoots + R"(, "version": 1, "x": nul})", false},
        {kRoots + ", \"version\": 1, \"x\": \"a\tb\"}", false},
        {kRoots + R"(, "version": 1, "x\q": 1})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const BookmarksFile file(c.bytes);
        EXPECT_EQ(file.IsBookmarks(), c.isBookmarks);
        if (!c.isBookmarks) {
            EXPECT_TRUE(file.Nodes().empty());
        }
    }
}

// A name holding half of a UTF-16 surrogate pair: Chromium 156 showed every bookmark of such a
// file, the name with U+FFFD in its place; the file stays as it was but for the address.
TEST(BookmarksFile, ReadsALoneSurrogateAsTheBrowserDoes) {
    const struct {
        const char* escaped;
        const char* name;  // UTF-8
    } cases[] = {
        {R"(a\ud800)", "a\xEF\xBF\xBD"},
        {R"(\udc00b)",
         "\xEF\xBF\xBD"
         "b"},
        {R"(\ud800\ud800\udc00)", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
        {R"(\\ud800)", "\\ud800"},
        {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        const std::string bytes =
            std::string(R"({"roots": {"bookmark_bar": {"id": "1", "type": "folder", "children": [)"
                        R"({"id": "3", "name": ")") +
            c.escaped +
            R"(", "type": "url", "url": "http://a/"}]}, "other": {"id": "2", "type": "folder",)"
            R"( "children": []}}, "version": 1})";
        const BookmarksFile file(bytes);
        ASSERT_TRUE(file.IsBookmarks());
        ASSERT_EQ(file.Nodes().size(), 3u);
        EXPECT_EQ(file.Text(file.Nodes()[1].name), c.name);
        const std::string routed = Rewrite(bytes, Direction::Convert);
        EXPECT_NE(routed, bytes);
        EXPECT_NE(routed.find(c.escaped), std::string::npos);
        EXPECT_EQ(Rewrite(routed, Direction::Revert), bytes);
    }
}

TEST(BookmarksFile, NamesEachBookmarksFolders) {
    const BookmarksFile file(browser_files::chromium_bookmarks);
    const fixture_bookmarks::Bookmark& inFolder = fixture_bookmarks::Chromium().Titled("日本");
    std::vector<std::string> found;
    for (std::size_t i = 0; i < file.Nodes().size(); ++i) {
        if (file.Text(file.Nodes()[i].name) != inFolder.title) continue;
        EXPECT_EQ(file.FolderPath(i), inFolder.folders);
        EXPECT_EQ(file.Text(file.Nodes()[i].url), inFolder.Address());
        found.emplace_back(file.Text(file.Nodes()[i].id));
    }
    EXPECT_EQ(found.size(), 1u);
}

// The sync state is read as the JSON it is written in, however it is spelled.
TEST(BookmarksSyncMetadata, IsTakenAsTheStringTheFileHolds) {
    const std::string roots =
        R"("version":1,"roots":{"bookmark_bar":{"id":"1","type":"folder","children":[]},)"
        R"("other":{"id":"2","type":"folder","children":[]}})";
    const struct {
        std::string json;
        bool bookmarks;
        bool synced;
        std::string text;
    } cases[] = {
        {"{" + roots + R"(, "sync_metadata": "CgIIAQ=="})", true, true, "CgIIAQ=="},
        {"{" + roots + R"(,"sync_metadata" :"CgI\/IAQ=="})", true, true, "CgI/IAQ=="},
        {"{" + roots + R"(,"sync_metadata":"CgIIAQ=="})", true, true, "CgIIAQ=="},
        // Chromium 156 took a profile whose state is empty, or no string, for one that does not
        // sync, and showed its bookmarks.
        {"{" + roots + R"(,"sync_metadata":""})", true, false, ""},
        {"{" + roots + R"(,"sync_metadata":12345})", true, false, ""},
        {"{\"sync_metadata\":\"CgIIAQ==\"," + roots + "}", true, true, "CgIIAQ=="},
        {"{" + roots + R"(,"meta_info":{"sync_metadata":"CgIIAQ=="}})", true, false, ""},
        {"{" + roots + "}", true, false, ""},
        {"{" + roots + R"(,"sync_metadata":"CgIIAQ==)", false, false, ""},
        {"{" + roots + R"(,"sync_metadata":"a","sync_metadata":"b"})", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const BookmarksFile file(c.json);
        EXPECT_EQ(file.IsBookmarks(), c.bookmarks);
        EXPECT_EQ(file.HasSyncMetadata(), c.synced);
        EXPECT_EQ(file.SyncMetadataText(), c.text);
    }
}

}  // namespace
