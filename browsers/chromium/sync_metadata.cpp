#include "sync_metadata.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "hashes.h"

namespace vostrane::browsers::chromium {
namespace {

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
    std::size_t lengthAt = 0;    // a length-delimited field's length varint
    std::size_t valueBegin = 0;  // its bytes, or a varint field's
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
        field.valueBegin = at;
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

std::size_t VarintSize(std::uint64_t value) {
    std::size_t size = 1;
    for (; value >= 0x80; value >>= 7) ++size;
    return size;
}

}  // namespace

SyncMetadata::SyncMetadata(std::string_view text) : m_text(text) {
    m_read = DecodeCanonicalBase64(text, m_bytes) && Read();
    if (!m_read) {
        m_entities.clear();
        m_byId.clear();
    }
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
    m_byId.reserve(m_entities.size());
    for (std::size_t i = 0; i < m_entities.size(); ++i) m_byId.emplace_back(m_entities[i].id, i);
    std::sort(m_byId.begin(), m_byId.end());
    return std::adjacent_find(m_byId.begin(), m_byId.end(), [](const auto& a, const auto& b) {
               return a.first == b.first;
           }) == m_byId.end();
}

const SyncMetadata::Entity* SyncMetadata::Find(std::string_view id) const {
    std::int64_t number = 0;
    if (!ParseId(id, number)) return nullptr;
    const auto found =
        std::lower_bound(m_byId.begin(), m_byId.end(), std::make_pair(number, std::size_t{0}));
    return found != m_byId.end() && found->first == number ? &m_entities[found->second] : nullptr;
}

bool SyncMetadata::ReadEntry(std::size_t lengthAt, std::size_t begin, std::size_t end) {
    const std::string_view bytes = m_bytes;
    Entity entity;
    entity.entryLength = lengthAt;
    entity.entryBegin = begin;
    entity.entryEnd = end;
    bool hasId = false;
    bool hasEntity = false;
    Field field;
    for (std::size_t at = begin; at < end;) {
        if (!ReadField(bytes, end, at, field)) return false;
        if (field.number == kIdField) {
            // A field given twice is merged by protocol buffers' rules; the browser never writes
            // one twice, and an entry that does is not one to guess at.
            if (hasId || field.wireType != kVarint) return false;
            hasId = true;
            entity.id = static_cast<std::int64_t>(field.varint);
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
    m_entities.push_back(entity);
    return true;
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
            entity.sequenceValue = field.valueBegin;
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

bool SyncMetadata::Tracks(std::string_view id) const { return Find(id) != nullptr; }

std::string SyncMetadata::WithLocalChanges(const std::vector<std::string_view>& ids) const {
    std::vector<const Entity*> changed;
    changed.reserve(ids.size());
    for (std::string_view id : ids)
        if (const Entity* entity = Find(id)) changed.push_back(entity);
    // In the message's order, as the entities are kept.
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    const bool inPlace = std::all_of(changed.begin(), changed.end(), [](const Entity* entity) {
        const auto number = static_cast<std::uint64_t>(entity->sequenceNumber);
        return entity->sequenceEnd != entity->sequenceBegin &&
               VarintSize(number + 1) == entity->sequenceEnd - entity->sequenceValue;
    });
    return inPlace ? RaisedInPlace(changed) : RaisedAnew(changed);
}

std::string SyncMetadata::RaisedInPlace(const std::vector<const Entity*>& changed) const {
    // Every number keeps its size, so every other byte keeps its place: only the groups of four
    // characters that hold a raised number's bytes are encoded again. Two numbers are several
    // bytes apart (an entry's tag and length, its entity's, the number's own tag), never in one
    // group.
    std::string text(m_text);
    std::string varint;
    for (const Entity* entity : changed) {
        varint.clear();
        AppendVarint(varint, static_cast<std::uint64_t>(entity->sequenceNumber) + 1);
        for (std::size_t group = entity->sequenceValue / 3; group <= (entity->sequenceEnd - 1) / 3;
             ++group) {
            char bytes[3];
            const std::size_t size = std::min<std::size_t>(3, m_bytes.size() - 3 * group);
            for (std::size_t i = 0; i < size; ++i) {
                const std::size_t at = 3 * group + i;
                bytes[i] = at >= entity->sequenceValue && at < entity->sequenceEnd
                               ? varint[at - entity->sequenceValue]
                               : m_bytes[at];
            }
            text.replace(4 * group, 4, EncodeBase64(std::string_view(bytes, size)));
        }
    }
    return text;
}

std::string SyncMetadata::RaisedAnew(const std::vector<const Entity*>& changed) const {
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

    return EncodeBase64(out);
}

}  // namespace vostrane::browsers::chromium
