#include "sync_metadata.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>

#include <boost/sort/spreadsort/integer_sort.hpp>

#include "bookmarks_file.h"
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

// Reads the field at `at`, moving `at` behind it: `bytes` holds at least the field's tag and its
// length or value (a varint field's whole), and ends at or before `end`, where the message the
// field is in ends. Groups, long gone from the format, are not read.
inline bool ReadField(std::string_view bytes, std::size_t end, std::size_t& at, Field& field) {
    field.begin = at;
    std::uint64_t tag = 0;
    if (!ReadVarint(bytes, at, tag)) return false;
    field.number = tag >> 3;
    field.wireType = tag & 7;
    if (field.number == 0) return false;
    std::uint64_t skip = 0;
    switch (field.wireType) {
    case kVarint:
        field.valueBegin = at;
        if (!ReadVarint(bytes, at, field.varint)) return false;
        break;
    case kFixed64: skip = 8; break;
    case kFixed32: skip = 4; break;
    case kLengthDelimited:
        field.lengthAt = at;
        if (!ReadVarint(bytes, at, skip)) return false;
        field.valueBegin = at;
        break;
    default: return false;
    }
    if (skip > end - at) return false;
    at += static_cast<std::size_t>(skip);
    field.end = at;
    return true;
}

// The same within a message held whole.
inline bool ReadField(std::string_view message, std::size_t& at, Field& field) {
    return ReadField(message, message.size(), at, field);
}

// A field's tag and its length or varint value, the most ReadField needs held.
constexpr std::size_t kFieldHeaderBytes = 2 * kMaxVarintBytes;
// The bytes decoded at a time while the message is read: whole groups of three, few enough to
// stay in the processor's cache.
constexpr std::size_t kWindowBytes = std::size_t{3} << 14;

// A stretch of bytes, from `begin` up to `end`.
struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The groups of three bytes that hold [begin, end) of a message of `size` bytes.
Range GroupsOf(std::size_t begin, std::size_t end, std::size_t size) {
    return {begin - begin % 3, std::min(size, end + (3 - end % 3) % 3)};
}

// The decoded message, held a window at a time as it is read from its start to its end.
class MessageWindow {
public:
    MessageWindow(std::string_view text, std::size_t size) : m_text(text), m_size(size) {
        m_held.reserve(kWindowBytes + kFieldHeaderBytes);
    }

    // Holds the bytes [from, to) or up to the message's end, letting go of those before `from`,
    // which is never before the `from` of the call before.
    bool Hold(std::size_t from, std::size_t to) {
        to = std::min(to, m_size);
        const std::size_t heldEnd = m_base + m_held.size();
        if (to <= heldEnd) return true;
        // Kept from the group `from` is in: what is held always begins and ends a group.
        const std::size_t base = GroupsOf(from, from, m_size).begin;
        const Range groups = GroupsOf(base, std::max(to, base + kWindowBytes), m_size);
        if (groups.begin < heldEnd) {
            m_held.erase(0, groups.begin - m_base);
        } else {
            m_held.clear();
        }
        m_base = groups.begin;
        return AppendBase64Range(m_text, m_base + m_held.size(), groups.end, m_held);
    }
    // The bytes held, from Base() on.
    std::string_view Held() const { return m_held; }
    std::size_t Base() const { return m_base; }

private:
    std::string_view m_text;
    std::size_t m_size;
    std::string m_held;
    std::size_t m_base = 0;
};

// What an edit of an entity's metadata needs to know of it, read from its fields.
struct EntityFields {
    std::int64_t sequenceNumber = 0;
    std::int64_t ackedSequenceNumber = 0;
    // The specifics_hash field's value, where the entity has one.
    bool hasSpecificsHash = false;
    std::size_t specificsHashBegin = 0;
    std::size_t specificsHashEnd = 0;
};

// What a field of an entity's metadata, read as ReadEntityFields takes it, tells the edit.
inline void Note(const Field& field, EntityFields& entity) {
    if (field.number == kSequenceNumberField) {
        entity.sequenceNumber = static_cast<std::int64_t>(field.varint);
    } else if (field.number == kAckedSequenceNumberField) {
        entity.ackedSequenceNumber = static_cast<std::int64_t>(field.varint);
    } else if (field.number == kSpecificsHashField) {
        entity.hasSpecificsHash = true;
        entity.specificsHashBegin = field.valueBegin;
        entity.specificsHashEnd = field.end;
    }
}

// Reads an entity's metadata whole: false where a field the edit sets is given twice or in
// another type, or the sequence number could not be raised.
bool ReadEntityFields(std::string_view metadata, EntityFields& entity) {
    // The fields an edit sets: each once, of its own type.
    bool seen[kBaseSpecificsHashField + 1] = {};
    Field field;
    for (std::size_t at = 0; at < metadata.size();) {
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
        if (number == kSequenceNumberField &&
            (value < 0 || value == std::numeric_limits<std::int64_t>::max()))
            return false;
        Note(field, entity);
    }
    return true;
}

// An entity's metadata, read when the state was, as the browser's own edit at `now` leaves it,
// appended to `out`, with `touched` the span of `metadata` outside which the edit keeps every byte
// as it was. Where `learn`, what the edit needs to know of the entity is noted as its fields are
// walked, which serves while they come in their numbers' order (as the browser writes them): each
// is known before it is needed. False, with part appended, where one comes after a field numbered
// above it.
bool AppendEdited(std::string_view metadata, std::int64_t now, bool learn, EntityFields& entity,
                  std::string& out, Range& touched) {
    // The fields the edit sets, in their numbers' order. The hash the entity was last committed
    // with stays its base while a change waits to be committed.
    auto committed = [&] { return entity.sequenceNumber <= entity.ackedSequenceNumber; };
    const std::uint64_t setNumbers[] = {kSequenceNumberField, kModificationTimeField,
                                        kBaseSpecificsHashField};
    auto setCount = [&]() -> std::size_t { return committed() && entity.hasSpecificsHash ? 3 : 2; };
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
            out.append(metadata.substr(entity.specificsHashBegin,
                                       entity.specificsHashEnd - entity.specificsHashBegin));
        }
    };
    touched = {metadata.size(), 0};
    auto touch = [&](std::size_t begin, std::size_t end) {
        touched.begin = std::min(touched.begin, begin);
        touched.end = std::max(touched.end, end);
    };
    // The fields kept as they are, copied a run at a time: those from `kept` on are still to copy.
    std::size_t kept = 0;
    auto copyKept = [&](std::size_t upTo) {
        out.append(metadata.substr(kept, upTo - kept));
        kept = upTo;
    };
    std::size_t next = 0;
    std::uint64_t previous = 0;
    Field field;
    for (std::size_t at = 0; at < metadata.size();) {
        ReadField(metadata, at, field);
        if (learn) {
            if (field.number < previous) return false;
            previous = field.number;
            Note(field, entity);
        }
        const bool replaced = field.number == kSequenceNumberField ||
                              field.number == kModificationTimeField ||
                              field.number == kSpecificsHashField ||
                              (field.number == kBaseSpecificsHashField && committed());
        if (replaced) {
            touch(field.begin, field.end);
            copyKept(field.begin);
            kept = field.end;
        } else if (next < setCount() && setNumbers[next] < field.number) {
            touch(field.begin, field.begin);
            copyKept(field.begin);
            for (; next < setCount() && setNumbers[next] < field.number; ++next)
                put(setNumbers[next]);
        }
    }
    copyKept(metadata.size());
    if (next < setCount()) touch(metadata.size(), metadata.size());
    for (; next < setCount(); ++next) put(setNumbers[next]);
    return true;
}

// The same, learning the entity as its fields are walked and, where they are out of order, from
// a walk of them first.
Range AppendEditedMetadata(std::string_view metadata, std::int64_t now, std::string& out) {
    const std::size_t start = out.size();
    EntityFields entity;
    Range touched;
    if (AppendEdited(metadata, now, true, entity, out, touched)) return touched;
    out.resize(start);
    entity = {};
    ReadEntityFields(metadata, entity);
    AppendEdited(metadata, now, false, entity, out, touched);
    return touched;
}

bool ParseId(std::string_view text, std::int64_t& id) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    return error == std::errc() && end == text.data() + text.size();
}

// Sorted by Boost's radix sort, which takes thousands of items in a fraction of the time of a
// sort by comparisons, by the bits of an unsigned key of each. An id's key is the id with its sign
// bit turned over, which orders as the ids do, so that no difference of two keys can overflow.
std::uint64_t SortKey(std::int64_t id) {
    return static_cast<std::uint64_t>(id) ^ (std::uint64_t{1} << 63);
}

template <typename Items, typename Key>
void SortByKey(Items& items, Key key) {
    boost::sort::spreadsort::integer_sort(
        items.begin(), items.end(),
        [&](const auto& item, unsigned offset) { return key(item) >> offset; },
        [&](const auto& a, const auto& b) { return key(a) < key(b); });
}

void SortIds(std::vector<std::int64_t>& ids) { SortByKey(ids, SortKey); }

// The places an entity keeps fit 32 bits for any state a bookmarks file can hold.
static_assert(kBookmarksFileLimit <= std::numeric_limits<std::uint32_t>::max());

// A changed entity's metadata as one number: where it begins in the high 32 bits, its size in the
// low.
std::uint64_t PackedMetadata(std::uint32_t begin, std::uint32_t size) {
    return std::uint64_t{begin} << 32 | size;
}

Range UnpackedMetadata(std::uint64_t packed) {
    const auto begin = static_cast<std::size_t>(packed >> 32);
    return {begin, begin + static_cast<std::uint32_t>(packed)};
}

[[noreturn]] void CannotDecodeAgain() {
    throw std::runtime_error("the sync state could not be decoded again");
}

}  // namespace

SyncMetadata::SyncMetadata(std::string_view text) : m_text(text) {
    m_read = Read();
    if (!m_read) m_entities.clear();
}

bool SyncMetadata::Read() {
    if (!IsCanonicalBase64(m_text, m_size) || m_size > std::numeric_limits<std::uint32_t>::max())
        return false;
    // The message is read a window at a time, never held whole: an entry is held from its start
    // to its end, other fields only as far as their length.
    MessageWindow message(m_text, m_size);
    Field field;
    for (std::size_t at = 0; at < m_size;) {
        if (!message.Hold(at, at + kFieldHeaderBytes)) return false;
        const std::size_t base = message.Base();
        std::size_t local = at - base;
        if (!ReadField(message.Held(), m_size - base, local, field)) return false;
        const std::size_t valueBegin = base + field.valueBegin;
        at = base + field.end;
        if (field.number == kStateField) {
            if (field.wireType != kLengthDelimited) return false;
            m_hasState = true;
        }
        if (field.number != kEntriesField) continue;
        if (field.wireType != kLengthDelimited || !message.Hold(valueBegin, at) ||
            !ReadEntry(message.Held().substr(valueBegin - message.Base(), at - valueBegin),
                       valueBegin))
            return false;
    }
    SortByKey(m_entities, [](const Entity& entity) { return SortKey(entity.id); });
    return std::adjacent_find(m_entities.begin(), m_entities.end(),
                              [](const Entity& a, const Entity& b) { return a.id == b.id; }) ==
           m_entities.end();
}

bool SyncMetadata::ReadEntry(std::string_view entry, std::size_t entryAt) {
    Entity entity;
    bool hasId = false;
    bool hasEntity = false;
    Field field;
    for (std::size_t at = 0; at < entry.size();) {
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
            entity.metadataBegin = static_cast<std::uint32_t>(entryAt + field.valueBegin);
            entity.metadataSize = static_cast<std::uint32_t>(field.end - field.valueBegin);
            EntityFields fields;
            if (!ReadEntityFields(entry.substr(field.valueBegin, entity.metadataSize), fields))
                return false;
        }
    }
    // An entry without a bookmark is a deletion still to be committed: kept as it is.
    if (hasId && hasEntity) m_entities.push_back(entity);
    return true;
}

bool SyncMetadata::Describes(const std::vector<std::string_view>& ids) const {
    if (!m_read || !m_hasState || ids.size() != m_entities.size()) return false;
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
    return std::equal(numbers.begin(), numbers.end(), m_entities.begin(),
                      [](std::int64_t id, const Entity& entity) { return id == entity.id; });
}

TextEdits SyncMetadata::LocalChanges(const std::vector<std::string_view>& ids,
                                     std::int64_t now) const {
    // The entities of `ids`, each once, in the message's order: the ids' keys sorted and walked
    // beside the entities' own, each entity found put in the room of the key that found it (as
    // its metadata's place and size, which sort as the places do), then these sorted.
    std::vector<std::uint64_t> changed;
    changed.reserve(ids.size());
    for (std::string_view id : ids) {
        std::int64_t number = 0;
        if (ParseId(id, number)) changed.push_back(SortKey(number));
    }
    SortByKey(changed, [](std::uint64_t key) { return key; });
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    std::size_t found = 0;
    auto entity = m_entities.begin();
    for (const std::uint64_t key : changed) {
        while (entity != m_entities.end() && SortKey(entity->id) < key) ++entity;
        if (entity == m_entities.end()) break;
        if (SortKey(entity->id) == key)
            changed[found++] = PackedMetadata(entity->metadataBegin, entity->metadataSize);
    }
    changed.resize(found);
    SortByKey(changed, [](std::uint64_t packed) { return packed; });
    // Each entity is edited on its own, in buffers used again for the next: only the groups of
    // the text that hold it are decoded again, and those that change encoded again.
    // An edit in place encodes again at most the groups that hold the entity's metadata: room for
    // that much, which is never touched where the edits take less.
    std::size_t mostText = 0;
    for (const std::uint64_t packed : changed) {
        const Range metadata = UnpackedMetadata(packed);
        mostText += 4 * ((metadata.end - metadata.begin) / 3 + 2);
    }
    TextEdits edits;
    edits.Reserve(changed.size(), mostText);
    EditBuffers buffers;
    for (const std::uint64_t packed : changed) {
        const Range metadata = UnpackedMetadata(packed);
        const Range groups = GroupsOf(metadata.begin, metadata.end, m_size);
        buffers.decoded.clear();
        if (!AppendBase64Range(m_text, groups.begin, groups.end, buffers.decoded))
            CannotDecodeAgain();
        buffers.metadata.clear();
        const Range touched = AppendEditedMetadata(
            std::string_view(buffers.decoded)
                .substr(metadata.begin - groups.begin, metadata.end - metadata.begin),
            now, buffers.metadata);
        if (buffers.metadata.size() != metadata.end - metadata.begin) {
            TextEdits anew;
            anew.Replace(0, m_text.size(), EditedAnew(changed, now));
            return anew;
        }
        EditInPlace(metadata.begin, touched.begin, touched.end, buffers, edits);
    }
    return edits;
}

void SyncMetadata::EditInPlace(std::size_t begin, std::size_t touchedBegin, std::size_t touchedEnd,
                               EditBuffers& buffers, TextEdits& edits) const {
    // The entity keeps its size (a time of as many bytes, the hash moved to the base), so every
    // other byte keeps its place: only the groups of four characters that hold the bytes the edit
    // changed are encoded again. Two entities' metadata are several bytes apart (an entry's tag
    // and length, its id, the metadata's tag and length), never in one group, so the edits come
    // in the text's order, apart.
    const std::size_t decodedBegin = GroupsOf(begin, begin, m_size).begin;  // of buffers.decoded
    std::string& decoded = buffers.decoded;
    const std::string_view edited = buffers.metadata;
    const std::size_t offset = begin - decodedBegin;  // the metadata's, in `decoded`
    // Outside what the edit touched, the edited metadata is the old one's bytes in their places.
    std::size_t first = touchedBegin;
    std::size_t last = touchedEnd;
    while (first < last && decoded[offset + first] == edited[first]) ++first;
    while (last > first && decoded[offset + last - 1] == edited[last - 1]) --last;
    if (first == last) return;
    // The groups of three bytes that hold the change, encoded again together.
    const Range groups = GroupsOf(offset + first, offset + last, decoded.size());
    decoded.replace(offset + first, last - first, edited.substr(first, last - first));
    buffers.encoded.clear();
    AppendBase64(std::string_view(decoded).substr(groups.begin, groups.end - groups.begin),
                 buffers.encoded);
    const std::size_t textAt = (decodedBegin + groups.begin) / 3 * 4;
    edits.Replace(textAt, textAt + buffers.encoded.size(), buffers.encoded);
}

std::string SyncMetadata::EditedAnew(const std::vector<std::uint64_t>& changed,
                                     std::int64_t now) const {
    std::string decoded;
    if (!DecodeCanonicalBase64(m_text, decoded)) CannotDecodeAgain();
    const std::string_view bytes = decoded;
    auto span = [&](std::size_t from, std::size_t to) { return bytes.substr(from, to - from); };
    std::string out;
    out.reserve(bytes.size() + 16 * changed.size());
    std::string metadata;
    std::string entry;
    std::size_t copied = 0;
    std::size_t at = 0;
    Field field;
    for (const std::uint64_t packed : changed) {
        const auto [metadataBegin, metadataEnd] = UnpackedMetadata(packed);
        // The entry that holds the entity, and in it the field of its metadata: read to its end
        // when the state was read.
        do {
            ReadField(bytes, at, field);
        } while (field.end < metadataEnd);
        const std::size_t entryLength = field.lengthAt;
        const std::size_t entryBegin = field.valueBegin;
        const std::size_t entryEnd = field.end;
        const std::string_view entryBytes = bytes.substr(0, entryEnd);
        std::size_t inEntry = entryBegin;
        do {
            ReadField(entryBytes, inEntry, field);
        } while (field.number != kEntityField);
        const std::size_t metadataLength = field.lengthAt;

        metadata.clear();
        AppendEditedMetadata(span(metadataBegin, metadataEnd), now, metadata);
        entry.assign(span(entryBegin, metadataLength));
        AppendVarint(entry, metadata.size());
        entry.append(metadata);
        entry.append(span(metadataEnd, entryEnd));

        out.append(span(copied, entryLength));
        AppendVarint(out, entry.size());
        out.append(entry);
        copied = entryEnd;
    }
    out.append(span(copied, bytes.size()));

    return EncodeBase64(out);
}

}  // namespace vostrane::browsers::chromium
