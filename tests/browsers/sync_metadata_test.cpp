// A bookmarks file's sync state: messages built field by field here (what each case must come to
// is spelled out beside it), and the state the browser itself wrote while it synced.
#include "sync_metadata.h"

#include <gtest/gtest.h>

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

// The data type's state (field 1), kept as it is whatever changes.
const std::string kState = "\x0A\x02\x08\x01";
// Bookmark 5: id (field 1), then its entity (field 2, 13 bytes): client tag hash "abc" (1),
// sequence_number 3 (4), acked_sequence_number 3 (5), a hash "xy" (9).
const std::string kEntry5 =
    std::string("\x12\x11\x08\x05\x12\x0D\x0A\x03") + "abc" + "\x20\x03\x28\x03\x4A\x02" + "xy";
const std::string kEntry5Raised =
    std::string("\x12\x11\x08\x05\x12\x0D\x0A\x03") + "abc" + "\x20\x04\x28\x03\x4A\x02" + "xy";
// Bookmark 6, whose entity holds no sequence_number: acked 0 (5), server_version 7 (6). The
// number raised goes in before the first field numbered above it.
const std::string kEntry6 = std::string("\x12\x08\x08\x06\x12\x04\x28\x00\x30\x07", 10);
const std::string kEntry6Raised =
    std::string("\x12\x0A\x08\x06\x12\x06\x20\x01\x28\x00\x30\x07", 12);
// Bookmark 7 at sequence_number 127, whose next number takes two bytes: both lengths grow.
const std::string kEntry7 = "\x12\x06\x08\x07\x12\x02\x20\x7F";
const std::string kEntry7Raised = "\x12\x07\x08\x07\x12\x03\x20\x80\x01";
// Bookmark 8, an entity with nothing but a server id (2): the number goes at its end.
const std::string kEntry8 = "\x12\x07\x08\x08\x12\x03\x12\x01s";
const std::string kEntry8Raised = "\x12\x09\x08\x08\x12\x05\x12\x01s\x20\x01";
// A deletion not yet committed: an entity without a bookmark.
const std::string kTombstone = "\x12\x04\x12\x02\x18\x01";
// A field at the top that this program does not know, after the entries.
const std::string kTail = "\x30\x09";

TEST(SyncMetadata, RaisesTheSequenceNumberOfEachChangedBookmarkAndKeepsEverythingElse) {
    const std::string message = kState + kEntry5 + kEntry6 + kTombstone + kEntry7 + kEntry8 + kTail;
    const std::string text = Base64(message);
    const SyncMetadata metadata(text);
    ASSERT_TRUE(metadata.IsRead());
    for (const char* id : {"5", "6", "7", "8"}) EXPECT_TRUE(metadata.Tracks(id)) << id;
    for (const char* id : {"1", "9", "", "x5", "5 "}) EXPECT_FALSE(metadata.Tracks(id)) << id;

    const struct {
        std::vector<std::string_view> ids;
        std::string expected;
    } cases[] = {
        {{}, message},
        {{"5"}, kState + kEntry5Raised + kEntry6 + kTombstone + kEntry7 + kEntry8 + kTail},
        {{"6"}, kState + kEntry5 + kEntry6Raised + kTombstone + kEntry7 + kEntry8 + kTail},
        {{"7"}, kState + kEntry5 + kEntry6 + kTombstone + kEntry7Raised + kEntry8 + kTail},
        {{"8"}, kState + kEntry5 + kEntry6 + kTombstone + kEntry7 + kEntry8Raised + kTail},
        // In any order, each once.
        {{"8", "5", "7", "6", "5"},
         kState + kEntry5Raised + kEntry6Raised + kTombstone + kEntry7Raised + kEntry8Raised +
             kTail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ids.size());
        EXPECT_EQ(metadata.WithLocalChanges(c.ids), Base64(c.expected));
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
        EXPECT_FALSE(metadata.Tracks("5"));
    }
    EXPECT_TRUE(SyncMetadata(std::string_view()).IsRead());
}

// The state Chromium wrote while it synced, through its local sync backend.
TEST(SyncMetadata, TracksEveryBookmarkOfAFileTheBrowserSynced) {
    const BookmarksFile file(browser_files::chromium_bookmarks_synced);
    ASSERT_TRUE(file.IsBookmarks());
    ASSERT_TRUE(file.HasSyncMetadata());
    const SyncMetadata metadata(file.SyncMetadataText());
    ASSERT_TRUE(metadata.IsRead());
    int bookmarks = 0;
    for (const auto& node : file.Nodes()) {
        EXPECT_TRUE(metadata.Tracks(node.id)) << node.id;
        bookmarks += node.isUrl;
    }
    EXPECT_EQ(bookmarks, fixture_bookmarks::Chromium().Count());
    EXPECT_EQ(metadata.WithLocalChanges({}), file.SyncMetadataText());
    EXPECT_FALSE(BookmarksFile(browser_files::chromium_bookmarks).HasSyncMetadata());
}

}  // namespace
