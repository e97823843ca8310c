#include "sync_metadata.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include <boost/beast/core/detail/base64.hpp>

namespace vostrane::browsers::chromium {
namespace {

namespace base64 = boost::beast::detail::base64;

// The wire types a field's tag names.
enum WireType : std::uint64_t { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kFixed32 = 5 };

constexpr std::uint64_t kEntriesField = 2;         // BookmarkModelMetadata.bookmarks_metadata
constexpr std::uint64_t kIdField = 1;              // BookmarkMetadata.id
constexpr std::uint64_t kEntityField = 2;          // BookmarkMetadata.metadata
constexpr std::uint64_t kSequenceNumberField = 4;  // EntityMetadata.sequence_number

constexpr std::size_t kMaxVarintBytes = 10;

// Reads the varint at `at`, moving it behind.
bool ReadVarint(std::string_view bytes, std::size_t& at, std::uint64_t& value) {
    value = 0;
    for (std::size_t i = 0; i < kMaxVarintBytes && at < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
        if (!(byte & 0x80)) return true;
    }
    return false;
}

void AppendVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// One field as it stands on the wire.
struct Field {
    std::size_t begin = 0;  // its tag
    std::uint64_t number = 0;
    std::uint64_t wireType = 0;
    std::uint64_t varint = 0;    // a varint field's value
    std::size_t lengthAt = 0;    // a length-delimited field's length varint,
    std::size_t valueBegin = 0;  // and its bytes
    std::size_t end = 0;
};

// Reads the field at `at`, within `end`, moving `at` behind it. Groups, long gone from the
// format, are not read.
bool ReadField(std::string_view bytes, std::size_t end, std::size_t& at, Field& field) {
    const std::string_view message = bytes.substr(0, end);
    field.begin = at;
    std::uint64_t tag = 0;
    if (!ReadVarint(message, at, tag)) return false;
    field.number = tag >> 3;
    field.wireType = tag & 7;
    if (field.number == 0) return false;
    std::uint64_t skip = 0;
    switch (field.wireType) {
    case kVarint:
        if (!ReadVarint(message, at, field.varint)) return false;
        break;
    case kFixed64: skip = 8; break;
    case kFixed32: skip = 4; break;
    case kLengthDelimited:
        field.lengthAt = at;
        if (!ReadVarint(message, at, skip)) return false;
        field.valueBegin = at;
        break;
    default: return false;
    }
    if (skip > end - at) return false;
    at += static_cast<std::size_t>(skip);
    field.end = at;
    return true;
}

bool ParseId(std::string_view text, std::int64_t& id) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

SyncMetadata::SyncMetadata(std::string_view text) {
    m_bytes.resize(base64::decoded_size(text.size()));
    const std::size_t written = base64::decode(m_bytes.data(), text.data(), text.size()).first;
    m_bytes.resize(written);
    // The text must be what the browser's own encoder makes of these bytes, padding and all:
    // then what is written back differs from it only where an entity changed.
    std::string again(base64::encoded_size(written), '\0');
    again.resize(base64::encode(again.data(), m_bytes.data(), written));
    m_read = again == text && Read();
    if (!m_read) m_entities.clear();
}

bool SyncMetadata::Read() {
    const std::string_view bytes = m_bytes;
    std::size_t at = 0;
    Field field;
    while (at < bytes.size()) {
        if (!ReadField(bytes, bytes.size(), at, field)) return false;
        if (field.number != kEntriesField) continue;
        if (field.wireType != kLengthDelimited ||
            !ReadEntry(field.lengthAt, field.valueBegin, field.end))
            return false;
    }
    return true;
}

bool SyncMetadata::ReadEntry(std::size_t lengthAt, std::size_t begin, std::size_t end) {
    const std::string_view bytes = m_bytes;
    Entity entity;
    entity.entryLength = lengthAt;
    entity.entryBegin = begin;
    entity.entryEnd = end;
    bool hasId = false;
    bool hasEntity = false;
    std::int64_t id = 0;
    Field field;
    for (std::size_t at = begin; at < end;) {
        if (!ReadField(bytes, end, at, field)) return false;
        if (field.number == kIdField) {
            // A field given twice is merged by protocol buffers' rules; the browser never writes
            // one twice, and an entry that does is not one to guess at.
            if (hasId || field.wireType != kVarint) return false;
            hasId = true;
            id = static_cast<std::int64_t>(field.varint);
        } else if (field.number == kEntityField) {
            if (hasEntity || field.wireType != kLengthDelimited) return false;
            hasEntity = true;
            entity.metadataLength = field.lengthAt;
            entity.metadataBegin = field.valueBegin;
            entity.metadataEnd = field.end;
            if (!ReadEntityMetadata(bytes.substr(0, field.end), field.valueBegin, entity))
                return false;
        }
    }
    // An entry without a bookmark is a deletion still to be committed: kept as it is.
    if (!hasId || !hasEntity) return true;
    return m_entities.emplace(id, entity).second;
}

bool SyncMetadata::ReadEntityMetadata(std::string_view bytes, std::size_t begin, Entity& entity) {
    entity.sequenceBegin = entity.sequenceEnd = bytes.size();
    bool placed = false;
    Field field;
    for (std::size_t at = begin; at < bytes.size();) {
        if (!ReadField(bytes, bytes.size(), at, field)) return false;
        if (field.number == kSequenceNumberField) {
            if (placed || field.wireType != kVarint) return false;
            entity.sequenceBegin = field.begin;
            entity.sequenceEnd = field.end;
            entity.sequenceNumber = static_cast<std::int64_t>(field.varint);
            if (entity.sequenceNumber < 0 ||
                entity.sequenceNumber == std::numeric_limits<std::int64_t>::max())
                return false;
            placed = true;
        } else if (field.number > kSequenceNumberField && !placed) {
            entity.sequenceBegin = entity.sequenceEnd = field.begin;
            placed = true;
        }
    }
    return true;
}

bool SyncMetadata::Tracks(std::string_view id) const {
    std::int64_t number = 0;
    return ParseId(id, number) && m_entities.count(number) > 0;
}

std::string SyncMetadata::WithLocalChanges(const std::vector<std::string_view>& ids) const {
    std::vector<const Entity*> changed;
    changed.reserve(ids.size());
    for (std::string_view id : ids) {
        std::int64_t number = 0;
        if (ParseId(id, number))
            if (auto found = m_entities.find(number); found != m_entities.end())
                changed.push_back(&found->second);
    }
    std::sort(changed.begin(), changed.end(),
              [](const Entity* a, const Entity* b) { return a->entryBegin < b->entryBegin; });
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());

    const std::string_view bytes = m_bytes;
    auto span = [&](std::size_t from, std::size_t to) { return bytes.substr(from, to - from); };
    std::string out;
    out.reserve(bytes.size() + 2 * changed.size());
    std::string metadata;
    std::string entry;
    std::size_t copied = 0;
    for (const Entity* entity : changed) {
        metadata.assign(span(entity->metadataBegin, entity->sequenceBegin));
        AppendVarint(metadata, kSequenceNumberField << 3 | kVarint);
        AppendVarint(metadata, static_cast<std::uint64_t>(entity->sequenceNumber) + 1);
        metadata.append(span(entity->sequenceEnd, entity->metadataEnd));

        entry.assign(span(entity->entryBegin, entity->metadataLength));
        AppendVarint(entry, metadata.size());
        entry.append(metadata);
        entry.append(span(entity->metadataEnd, entity->entryEnd));

        out.append(span(copied, entity->entryLength));
        AppendVarint(out, entry.size());
        out.append(entry);
        copied = entity->entryEnd;
    }
    out.append(span(copied, bytes.size()));

    std::string text(base64::encoded_size(out.size()), '\0');
    text.resize(base64::encode(text.data(), out.data(), out.size()));
    return text;
}

}  // namespace vostrane::browsers::chromium
