// A bookmarks file's sync state: messages built field by field here (what each case must come to
// is spelled out beside it), and the state the browser itself wrote while it synced.
#include "sync_metadata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bookmarks_file.h"
#include "browser_files.h"
#include "fixture_bookmarks.h"
#include "hashes.h"

namespace {

using vostrane::browsers::chromium::BookmarksFile;
using vostrane::browsers::chromium::SyncMetadata;

std::string Base64(const std::string& bytes) { return vostrane::browsers::EncodeBase64(bytes); }

// Protocol buffers' wire format, spelled out for the messages below.
std::string Varint(std::uint64_t value) {
    std::string out;
    for (; value >= 0x80; value >>= 7) out += static_cast<char>((value & 0x7F) | 0x80);
    return out + static_cast<char>(value);
}
std::string Number(std::uint64_t field, std::uint64_t value) {
    return Varint(field << 3) + Varint(value);
}
std::string Bytes(std::uint64_t field, const std::string& value) {
    return Varint(field << 3 | 2) + Varint(value.size()) + value;
}
// One bookmark's entry: its node id (1) and its entity metadata (2).
std::string Entry(std::uint64_t id, const std::string& metadata) {
    return Bytes(2, Number(1, id) + Bytes(2, metadata));
}

// The data type's state (field 1), kept as it is whatever changes.
const std::string kState = Bytes(1, Number(1, 1));
// The time of the change, in milliseconds since 1970: six bytes, as the browser's own times.
constexpr std::int64_t kNow = 1797571311103;
// The entity fields: client tag hash 1, server id 2, sequence_number 4, acked 5, server version
// 6, modification time 8, specifics hash 9, base specifics hash 10, unique position 11.
//
// Bookmark 5, committed (sequence_number 3 acknowledged): the edit keeps its hash as the base.
const std::string kEntry5 = Entry(5, Bytes(1, "abc") + Number(4, 3) + Number(5, 3) +
                                         Number(8, 1000) + Bytes(9, "xy") + Bytes(11, "p"));
const std::string kEntry5Edited = Entry(5, Bytes(1, "abc") + Number(4, 4) + Number(5, 3) +
                                               Number(8, kNow) + Bytes(10, "xy") + Bytes(11, "p"));
// Bookmark 6, whose entity holds no sequence_number, time or hash: the new fields go in before
// the first field numbered above them.
const std::string kEntry6 = Entry(6, Number(5, 0) + Number(6, 7));
const std::string kEntry6Edited =
    Entry(6, Number(4, 1) + Number(5, 0) + Number(6, 7) + Number(8, kNow));
// Bookmark 7, with a change not yet committed (127 above acked 126): its base stays the hash it
// was committed with, and the next number takes two bytes, so both lengths grow.
const std::string kEntry7 =
    Entry(7, Number(4, 127) + Number(5, 126) + Bytes(9, "h1") + Bytes(10, "h0"));
const std::string kEntry7Edited =
    Entry(7, Number(4, 128) + Number(5, 126) + Number(8, kNow) + Bytes(10, "h0"));
// Bookmark 8, an entity with nothing but a server id: the fields go at its end.
const std::string kEntry8 = Entry(8, Bytes(2, "s"));
const std::string kEntry8Edited = Entry(8, Bytes(2, "s") + Number(4, 1) + Number(8, kNow));
// Bookmarks 9 and 10 as the browser keeps its own: a time of as many bytes as the edit's and a
// hash, so that the edit keeps each entity's size.
const std::string kEntry9 =
    Entry(9, Number(4, 1) + Number(5, 1) + Number(8, 1797523161233) + Bytes(9, "hh"));
const std::string kEntry9Edited =
    Entry(9, Number(4, 2) + Number(5, 1) + Number(8, kNow) + Bytes(10, "hh"));
const std::string kEntry10 = Entry(
    10, Bytes(1, "t") + Number(4, 5) + Number(5, 5) + Number(8, 1797523161234) + Bytes(9, "hi"));
const std::string kEntry10Edited =
    Entry(10, Bytes(1, "t") + Number(4, 6) + Number(5, 5) + Number(8, kNow) + Bytes(10, "hi"));
// A deletion not yet committed: an entity without a bookmark.
const std::string kTombstone = Bytes(2, Bytes(2, Number(3, 1)));
// A field at the top that this program does not know, after the entries.
const std::string kTail = Number(6, 9);

TEST(SyncMetadata, RecordsEachChangeAsTheBrowsersOwnEditAndKeepsEverythingElse) {
    const std::string message =
        kState + kEntry5 + kEntry6 + kTombstone + kEntry7 + kEntry8 + kEntry9 + kEntry10 + kTail;
    const std::string text = Base64(message);
    const SyncMetadata metadata(text);
    ASSERT_TRUE(metadata.IsRead());

    const struct {
        std::vector<std::string_view> ids;
        std::string expected;
    } cases[] = {
        {{}, message},
        {{"5"},
         kState + kEntry5Edited + kEntry6 + kTombstone + kEntry7 + kEntry8 + kEntry9 + kEntry10 +
             kTail},
        {{"6"},
         kState + kEntry5 + kEntry6Edited + kTombstone + kEntry7 + kEntry8 + kEntry9 + kEntry10 +
             kTail},
        {{"7"},
         kState + kEntry5 + kEntry6 + kTombstone + kEntry7Edited + kEntry8 + kEntry9 + kEntry10 +
             kTail},
        {{"8"},
         kState + kEntry5 + kEntry6 + kTombstone + kEntry7 + kEntry8Edited + kEntry9 + kEntry10 +
             kTail},
        // Entities that keep their size, each alone and side by side.
        {{"9"},
         kState + kEntry5 + kEntry6 + kTombstone + kEntry7 + kEntry8 + kEntry9Edited + kEntry10 +
             kTail},
        {{"10", "9"},
         kState + kEntry5 + kEntry6 + kTombstone + kEntry7 + kEntry8 + kEntry9Edited +
             kEntry10Edited + kTail},
        // In any order, each once; an id without an entity changes nothing.
        {{"10", "8", "5", "7", "6", "5", "9", "11"},
         kState + kEntry5Edited + kEntry6Edited + kTombstone + kEntry7Edited + kEntry8Edited +
             kEntry9Edited + kEntry10Edited + kTail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ids.size());
        EXPECT_EQ(metadata.LocalChanges(c.ids, kNow).AppliedTo(text), Base64(c.expected));
    }
}

// The browser writes an entity's fields in their numbers' order, but the format allows any: an
// entity whose fields come otherwise is edited by the same rule, each new field before the first
// numbered above it, the numbers and the hash wherever they stand.
TEST(SyncMetadata, EditsAnEntityWhoseFieldsAreOutOfTheirOrderByTheSameRule) {
    const struct {
        const char* what;
        std::string entry;
        std::string edited;
    } cases[] = {
        // Committed, with a hash given before the sequence number: the new number goes before
        // the acked one, the first field numbered above it, and is raised from the old one.
        {"keeping its size",
         Entry(12, Number(5, 1) + Bytes(9, "hh") + Number(4, 1) + Number(8, 1797523161233)),
         Entry(12, Number(4, 2) + Number(5, 1) + Number(8, kNow) + Bytes(10, "hh"))},
        {"growing", Entry(13, Number(8, 1000) + Number(4, 3) + Number(5, 3)),
         Entry(13, Number(4, 4) + Number(5, 3) + Number(8, kNow))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = Base64(kState + kEntry9 + c.entry + kTail);
        const SyncMetadata metadata(text);
        ASSERT_TRUE(metadata.IsRead());
        EXPECT_EQ(metadata.LocalChanges({"9", "12", "13"}, kNow).AppliedTo(text),
                  Base64(kState + kEntry9Edited + c.edited + kTail));
    }
}

// The rules the browser checks when it loads the state; a state that breaks one, it throws
// away (measured with Chromium 156: an entity for a bookmark taken out of the file, a bookmark
// put in with none, the data type's state taken out).
TEST(SyncMetadata, DescribesTheNodesOnlyWithAnEntityForEachAndTheDataTypesState) {
    const std::string entries = kEntry5 + kEntry6 + kTombstone + kEntry7;
    const struct {
        const char* what;
        std::string message;
        std::vector<std::string_view> ids;
        bool describes;
    } cases[] = {
        {"each node an entity, in any order", kState + entries, {"7", "5", "6"}, true},
        {"an entity for a node no longer there", kState + entries, {"5", "6"}, false},
        {"a node with no entity", kState + entries, {"5", "6", "7", "8"}, false},
        {"a node given twice", kState + entries, {"5", "6", "7", "7"}, false},
        {"an id that is no number", kState + entries, {"5", "6", "x7"}, false},
        {"the data type's state missing", entries, {"5", "6", "7"}, false},
        {"nothing at all", "", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = Base64(c.message);
        const SyncMetadata metadata(text);
        ASSERT_TRUE(metadata.IsRead());
        EXPECT_EQ(metadata.Describes(c.ids), c.describes);
    }
}

TEST(SyncMetadata, WhatCannotBeReadToItsEndIsNotRead) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"cut short", Base64(kState + kEntry5.substr(0, 9))},
        {"a length beyond the end", Base64("\x12\x7F\x08\x05")},
        {"a varint of eleven bytes", Base64(std::string(11, '\xFF'))},
        {"a group", Base64("\x13\x14")},
        {"field number 0", Base64(std::string("\x00\x01", 2))},
        {"entries as a varint", Base64("\x10\x05")},
        {"an id given twice", Base64("\x12\x06\x08\x05\x08\x06\x12\x00")},
        {"an entity given twice", Base64("\x12\x06\x08\x05\x12\x00\x12\x00")},
        {"a bookmark given twice", Base64(kEntry5 + kEntry5)},
        {"a sequence number given twice", Base64("\x12\x08\x08\x05\x12\x04\x20\x01\x20\x02")},
        {"a modification time given twice", Base64(Entry(5, Number(8, 1) + Number(8, 2)))},
        {"a specifics hash as a number", Base64(Entry(5, Number(9, 1)))},
        {"a base specifics hash as a number", Base64(Entry(5, Number(10, 1)))},
        {"an acked sequence number as bytes", Base64(Entry(5, Bytes(5, "1")))},
        {"the data type's state as a number", Base64(Number(1, 1))},
        {"a sequence number at its end",
         Base64("\x12\x0E\x08\x05\x12\x0A\x20\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F")},
        {"padding left out", Base64(kEntry5).substr(0, Base64(kEntry5).size() - 1)},
        {"a line break", Base64(kState) + "\n"},
        {"not base64", "!!!!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SyncMetadata metadata(c.text);
        EXPECT_FALSE(metadata.IsRead());
        EXPECT_FALSE(metadata.Describes({"5"}));
    }
    EXPECT_TRUE(SyncMetadata(std::string_view()).IsRead());
}

// Thousands of bookmarks, more than the smallest count whose ids are sorted by their bits rather
// than compared, with ids over the whole range of the type, negative ones among them: each found
// whatever the order of the nodes and of the entries, and one given twice told apart.
TEST(SyncMetadata, FindsEachOfThousandsOfIdsOverTheirWholeRange) {
    std::vector<std::int64_t> ids = {std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max(), -1, 0};
    // Multiplying by an odd number is one to one: the ids differ, spread over all 64 bits.
    for (std::uint64_t i = 1; i < 3000; ++i)
        ids.push_back(static_cast<std::int64_t>(i * 0x9E3779B97F4A7C15));
    // Each entity as kEntry9 is, so that an edit keeps its size.
    auto entry = [](std::int64_t id, bool edited) {
        return Entry(static_cast<std::uint64_t>(id),
                     edited
                         ? Number(4, 2) + Number(5, 1) + Number(8, kNow) + Bytes(10, "hh")
                         : Number(4, 1) + Number(5, 1) + Number(8, 1797523161233) + Bytes(9, "hh"));
    };
    std::string message = kState;
    for (const std::int64_t id : ids) message += entry(id, false);
    const std::string text = Base64(message);
    const SyncMetadata metadata(text);
    ASSERT_TRUE(metadata.IsRead());

    std::vector<std::string> names;
    for (const std::int64_t id : ids) names.push_back(std::to_string(id));
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    const std::vector<std::string_view> nodes(sorted.begin(), sorted.end());
    EXPECT_TRUE(metadata.Describes(nodes));
    EXPECT_TRUE(metadata.Describes({nodes.rbegin(), nodes.rend()}));
    std::vector<std::string_view> twice = nodes;
    twice.back() = twice.front();
    EXPECT_FALSE(metadata.Describes(twice));
    EXPECT_FALSE(metadata.Describes({nodes.begin() + 1, nodes.end()}));
    for (const std::int64_t again : {ids.front(), ids[1000]}) {
        const std::string twiceText = Base64(message + entry(again, false));
        EXPECT_FALSE(SyncMetadata(twiceText).IsRead());
    }

    // Every third bookmark changed, the extremes among them, named in the nodes' order.
    std::vector<std::string_view> changed;
    std::string expected = kState;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        expected += entry(ids[i], i % 3 == 0);
        if (i % 3 == 0) changed.push_back(names[i]);
    }
    std::reverse(changed.begin(), changed.end());
    EXPECT_EQ(metadata.LocalChanges(changed, kNow).AppliedTo(text), Base64(expected));
}

// The state Chromium wrote while it synced, through its local sync backend.
TEST(SyncMetadata, DescribesEveryNodeOfAFileTheBrowserSynced) {
    const BookmarksFile file(browser_files::chromium_bookmarks_synced);
    ASSERT_TRUE(file.IsBookmarks());
    ASSERT_TRUE(file.HasSyncMetadata());
    const SyncMetadata metadata(file.SyncMetadataText());
    ASSERT_TRUE(metadata.IsRead());
    std::vector<std::string_view> ids;
    int bookmarks = 0;
    for (const auto& node : file.Nodes()) {
        ids.push_back(file.Text(node.id));
        bookmarks += node.isUrl;
    }
    EXPECT_EQ(bookmarks, fixture_bookmarks::Chromium().Count());
    EXPECT_TRUE(metadata.Describes(ids));
    ids.pop_back();
    EXPECT_FALSE(metadata.Describes(ids));
    EXPECT_EQ(metadata.LocalChanges({}, kNow).Count(), 0u);
    EXPECT_FALSE(BookmarksFile(browser_files::chromium_bookmarks).HasSyncMetadata());
}

}  // namespace
