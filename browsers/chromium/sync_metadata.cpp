#include "sync_metadata.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>

#include <boost/sort/spreadsort/integer_sort.hpp>

#include "hashes.h"

namespace vostrane::browsers::chromium {
namespace {

// The wire types a field's tag names.
enum WireType : std::uint64_t { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kFixed32 = 5 };

constexpr std::uint64_t kStateField = 1;    // BookmarkModelMetadata.data_type_state
constexpr std::uint64_t kEntriesField = 2;  // BookmarkModelMetadata.bookmarks_metadata
constexpr std::uint64_t kIdField = 1;       // BookmarkMetadata.id
constexpr std::uint64_t kEntityField = 2;   // BookmarkMetadata.metadata
// EntityMetadata's fields that an edit sets.
constexpr std::uint64_t kSequenceNumberField = 4;
constexpr std::uint64_t kAckedSequenceNumberField = 5;
constexpr std::uint64_t kModificationTimeField = 8;
constexpr std::uint64_t kSpecificsHashField = 9;
constexpr std::uint64_t kBaseSpecificsHashField = 10;

constexpr std::size_t kMaxVarintBytes = 10;

// Reads the varint at `at`, moving it behind. This and ReadField are taken inline: they read every
// field of the state, hundreds of thousands in a rewrite, where a call would cost as much as the
// reading.
inline bool ReadVarint(std::string_view bytes, std::size_t& at, std::uint64_t& value) {
    // Most are a single byte: tags, lengths, small numbers.
    if (at < bytes.size() && !(bytes[at] & 0x80)) {
        value = static_cast<unsigned char>(bytes[at++]);
        return true;
    }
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

// Reads the field at `at` of `message` (the bytes up to the end of the message it is in), moving
// `at` behind it. Groups, long gone from the format, are not read.
inline bool ReadField(std::string_view message, std::size_t& at, Field& field) {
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
    if (skip > message.size() - at) return false;
    at += static_cast<std::size_t>(skip);
    field.end = at;
    return true;
}

bool ParseId(std::string_view text, std::int64_t& id) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    return error == std::errc() && end == text.data() + text.size();
}

// Ids sorted by Boost's radix sort, which takes thousands of them in a fraction of the time of a
// sort by comparisons. It sorts by the bits of a key: the id's with its sign bit turned over, which
// orders as the ids do and is unsigned, so that no difference of two keys can overflow.
std::uint64_t SortKey(std::int64_t id) {
    return static_cast<std::uint64_t>(id) ^ (std::uint64_t{1} << 63);
}

void SortIds(std::vector<std::int64_t>& ids) {
    boost::sort::spreadsort::integer_sort(
        ids.begin(), ids.end(),
        [](std::int64_t id, unsigned offset) { return SortKey(id) >> offset; },
        std::less<std::int64_t>());
}

using IdAndPlace = std::pair<std::int64_t, std::size_t>;
void SortByIds(std::vector<IdAndPlace>& entries) {
    boost::sort::spreadsort::integer_sort(
        entries.begin(), entries.end(),
        [](const IdAndPlace& entry, unsigned offset) { return SortKey(entry.first) >> offset; },
        [](const IdAndPlace& a, const IdAndPlace& b) { return a.first < b.first; });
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
    Field field;
    // The entries counted first, so that the entities are held in one block of their size: one
    // grown as they come would be copied and touched afresh several times over.
    std::size_t entries = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        if (!ReadField(bytes, at, field)) return false;
        entries += field.number == kEntriesField;
    }
    m_entities.reserve(entries);
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (!ReadField(bytes, at, field)) return false;
        if (field.number == kStateField) {
            if (field.wireType != kLengthDelimited) return false;
            m_hasState = true;
        }
        if (field.number != kEntriesField) continue;
        if (field.wireType != kLengthDelimited ||
            !ReadEntry(field.lengthAt, field.valueBegin, field.end))
            return false;
    }
    m_byId.reserve(m_entities.size());
    for (std::size_t i = 0; i < m_entities.size(); ++i) m_byId.emplace_back(m_entities[i].id, i);
    SortByIds(m_byId);
    return std::adjacent_find(m_byId.begin(), m_byId.end(), [](const auto& a, const auto& b) {
               return a.first == b.first;
           }) == m_byId.end();
}

bool SyncMetadata::ReadEntry(std::size_t lengthAt, std::size_t begin, std::size_t end) {
    const std::string_view entry = std::string_view(m_bytes).substr(0, end);
    Entity entity;
    entity.entryLength = lengthAt;
    entity.entryBegin = begin;
    entity.entryEnd = end;
    bool hasId = false;
    bool hasEntity = false;
    Field field;
    for (std::size_t at = begin; at < end;) {
        if (!ReadField(entry, at, field)) return false;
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
            if (!ReadEntityMetadata(field.valueBegin, field.end, entity)) return false;
        }
    }
    // An entry without a bookmark is a deletion still to be committed: kept as it is.
    if (!hasId || !hasEntity) return true;
    m_entities.push_back(entity);
    return true;
}

bool SyncMetadata::ReadEntityMetadata(std::size_t begin, std::size_t end, Entity& entity) const {
    const std::string_view metadata = std::string_view(m_bytes).substr(0, end);
    // The fields an edit sets: each once, of its own type.
    bool seen[kBaseSpecificsHashField + 1] = {};
    Field field;
    for (std::size_t at = begin; at < end;) {
        if (!ReadField(metadata, at, field)) return false;
        const std::uint64_t number = field.number;
        const bool isNumber = number == kSequenceNumberField ||
                              number == kAckedSequenceNumberField ||
                              number == kModificationTimeField;
        const bool isHash = number == kSpecificsHashField || number == kBaseSpecificsHashField;
        if (!isNumber && !isHash) continue;
        if (seen[number] || field.wireType != (isHash ? kLengthDelimited : kVarint)) return false;
        seen[number] = true;
        const auto value = static_cast<std::int64_t>(field.varint);
        if (number == kSequenceNumberField) {
            if (value < 0 || value == std::numeric_limits<std::int64_t>::max()) return false;
            entity.sequenceNumber = value;
        } else if (number == kAckedSequenceNumberField) {
            entity.ackedSequenceNumber = value;
        } else if (number == kSpecificsHashField) {
            entity.hasSpecificsHash = true;
            entity.specificsHashBegin = field.valueBegin;
            entity.specificsHashEnd = field.end;
        }
    }
    return true;
}

bool SyncMetadata::Describes(const std::vector<std::string_view>& ids) const {
    if (!m_read || !m_hasState || ids.size() != m_byId.size()) return false;
    std::vector<std::int64_t> numbers;
    numbers.reserve(ids.size());
    for (std::string_view id : ids) {
        std::int64_t number = 0;
        if (!ParseId(id, number)) return false;
        numbers.push_back(number);
    }
    // As many nodes as entities, no two entities for one bookmark: the same ids, if no two
    // nodes share one.
    SortIds(numbers);
    return std::equal(numbers.begin(), numbers.end(), m_byId.begin(),
                      [](std::int64_t id, const auto& entity) { return id == entity.first; });
}

SyncMetadata::Span SyncMetadata::AppendEditedMetadata(const Entity& entity, std::int64_t now,
                                                      std::string& out) const {
    const std::string_view bytes = m_bytes;
    // The fields the edit sets, in their numbers' order. The hash the entity was last committed
    // with stays its base while a change waits to be committed.
    const bool committed = entity.sequenceNumber <= entity.ackedSequenceNumber;
    const std::uint64_t setNumbers[] = {kSequenceNumberField, kModificationTimeField,
                                        kBaseSpecificsHashField};
    const std::size_t setCount = committed && entity.hasSpecificsHash ? 3 : 2;
    auto put = [&](std::uint64_t number) {
        if (number == kSequenceNumberField) {
            AppendVarint(out, kSequenceNumberField << 3 | kVarint);
            AppendVarint(out, static_cast<std::uint64_t>(entity.sequenceNumber) + 1);
        } else if (number == kModificationTimeField) {
            AppendVarint(out, kModificationTimeField << 3 | kVarint);
            AppendVarint(out, static_cast<std::uint64_t>(now));
        } else {
            AppendVarint(out, kBaseSpecificsHashField << 3 | kLengthDelimited);
            AppendVarint(out, entity.specificsHashEnd - entity.specificsHashBegin);
            out.append(bytes.substr(entity.specificsHashBegin,
                                    entity.specificsHashEnd - entity.specificsHashBegin));
        }
    };
    Span touched{entity.metadataEnd, entity.metadataBegin};
    auto touch = [&](std::size_t begin, std::size_t end) {
        touched.begin = std::min(touched.begin, begin);
        touched.end = std::max(touched.end, end);
    };
    // The fields kept as they are, copied a run at a time: those from `kept` on are still to copy.
    std::size_t kept = entity.metadataBegin;
    auto copyKept = [&](std::size_t upTo) {
        out.append(bytes.substr(kept, upTo - kept));
        kept = upTo;
    };
    const std::string_view metadata = bytes.substr(0, entity.metadataEnd);
    std::size_t next = 0;
    Field field;
    for (std::size_t at = entity.metadataBegin; at < entity.metadataEnd;) {
        // Read to its end when the state was read.
        ReadField(metadata, at, field);
        const bool replaced = field.number == kSequenceNumberField ||
                              field.number == kModificationTimeField ||
                              field.number == kSpecificsHashField ||
                              (field.number == kBaseSpecificsHashField && committed);
        if (replaced) {
            touch(field.begin, field.end);
            copyKept(field.begin);
            kept = field.end;
        } else if (next < setCount && setNumbers[next] < field.number) {
            touch(field.begin, field.begin);
            copyKept(field.begin);
            for (; next < setCount && setNumbers[next] < field.number; ++next)
                put(setNumbers[next]);
        }
    }
    copyKept(entity.metadataEnd);
    if (next < setCount) touch(entity.metadataEnd, entity.metadataEnd);
    for (; next < setCount; ++next) put(setNumbers[next]);
    return touched;
}

TextEdits SyncMetadata::LocalChanges(const std::vector<std::string_view>& ids,
                                     std::int64_t now) const {
    // The entities of `ids`, each once, in the message's order as they are kept: the ids sorted
    // and walked beside the entities' own.
    std::vector<std::int64_t> numbers;
    numbers.reserve(ids.size());
    for (std::string_view id : ids) {
        std::int64_t number = 0;
        if (ParseId(id, number)) numbers.push_back(number);
    }
    SortIds(numbers);
    std::vector<bool> isChanged(m_entities.size());
    std::size_t changedCount = 0;
    auto entity = m_byId.begin();
    for (const std::int64_t number : numbers) {
        while (entity != m_byId.end() && entity->first < number) ++entity;
        if (entity == m_byId.end()) break;
        if (entity->first == number && !isChanged[entity->second]) {
            isChanged[entity->second] = true;
            ++changedCount;
        }
    }
    std::vector<const Entity*> changed;
    changed.reserve(changedCount);
    for (std::size_t i = 0; i < m_entities.size(); ++i)
        if (isChanged[i]) changed.push_back(&m_entities[i]);
    // Each entity is edited on its own, in buffers used again for the next: only the groups of
    // the text that change are held beside it.
    // An edit in place encodes again at most the groups that hold the entity's metadata: room for
    // that much, which is never touched where the edits take less.
    std::size_t mostText = 0;
    for (const Entity* entity : changed)
        mostText += 4 * ((entity->metadataEnd - entity->metadataBegin) / 3 + 2);
    TextEdits edits;
    edits.Reserve(changed.size(), mostText);
    EditBuffers buffers;
    for (const Entity* entity : changed) {
        buffers.metadata.clear();
        const Span touched = AppendEditedMetadata(*entity, now, buffers.metadata);
        if (buffers.metadata.size() != entity->metadataEnd - entity->metadataBegin) {
            TextEdits anew;
            anew.Replace(0, m_text.size(), EditedAnew(changed, now));
            return anew;
        }
        EditInPlace(*entity, touched, buffers, edits);
    }
    return edits;
}

void SyncMetadata::EditInPlace(const Entity& entity, Span touched, EditBuffers& buffers,
                               TextEdits& edits) const {
    // The entity keeps its size (a time of as many bytes, the hash moved to the base), so every
    // other byte keeps its place: only the groups of four characters that hold the bytes the edit
    // changed are encoded again. Two entities' metadata are several bytes apart (an entry's tag
    // and length, its id, the metadata's tag and length), never in one group, so the edits come
    // in the text's order, apart.
    const std::size_t begin = entity.metadataBegin;
    const std::size_t end = entity.metadataEnd;
    const std::string_view before = std::string_view(m_bytes).substr(begin, end - begin);
    const std::string_view edited = buffers.metadata;
    // Outside what the edit touched, the edited metadata is the old one's bytes in their places.
    std::size_t first = touched.begin - begin;
    std::size_t last = touched.end - begin;
    while (first < last && before[first] == edited[first]) ++first;
    while (last > first && before[last - 1] == edited[last - 1]) --last;
    if (first == last) return;
    // The groups of three bytes that hold the change, encoded again together.
    const std::size_t firstGroup = (begin + first) / 3;
    const std::size_t groupsEnd = std::min(3 * ((begin + last - 1) / 3 + 1), m_bytes.size());
    std::string& groups = buffers.groups;
    groups.assign(m_bytes, 3 * firstGroup, groupsEnd - 3 * firstGroup);
    for (std::size_t at = std::max(begin, 3 * firstGroup); at < std::min(end, groupsEnd); ++at)
        groups[at - 3 * firstGroup] = edited[at - begin];
    buffers.encoded.clear();
    AppendBase64(groups, buffers.encoded);
    edits.Replace(4 * firstGroup, 4 * firstGroup + buffers.encoded.size(), buffers.encoded);
}

std::string SyncMetadata::EditedAnew(const std::vector<const Entity*>& changed,
                                     std::int64_t now) const {
    const std::string_view bytes = m_bytes;
    auto span = [&](std::size_t from, std::size_t to) { return bytes.substr(from, to - from); };
    std::string out;
    out.reserve(bytes.size() + 16 * changed.size());
    std::string metadata;
    std::string entry;
    std::size_t copied = 0;
    for (const Entity* entity : changed) {
        metadata.clear();
        AppendEditedMetadata(*entity, now, metadata);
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
