// A small reader for the resources of a Windows PE file (32- or 64-bit), enough to check
// the program's dialogs, strings, icons, version block and manifest from Linux.
// Every parser throws std::runtime_error on data that does not fit its format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pe {

using Bytes = std::vector<std::uint8_t>;

namespace type {
constexpr std::uint16_t Icon = 3;
constexpr std::uint16_t Dialog = 5;
constexpr std::uint16_t String = 6;
constexpr std::uint16_t GroupIcon = 14;
constexpr std::uint16_t Version = 16;
constexpr std::uint16_t Manifest = 24;
}  // namespace type

// A resource type or name: a number, or a UTF-16 string when it is named.
struct Id {
    std::optional<std::uint16_t> number;
    std::u16string name;
};

struct Resource {
    Id type;
    Id name;
    std::uint16_t language;
    Bytes data;
};

class ResourceFile {
public:
    explicit ResourceFile(const std::string& path);

    std::uint16_t machine() const { return m_machine; }
    const std::vector<Resource>& resources() const { return m_resources; }
    // Every language of one numbered resource.
    std::vector<const Resource*> find(std::uint16_t type, std::uint16_t name) const;

private:
    std::uint16_t m_machine = 0;
    std::vector<Resource> m_resources;
};

// A field of a dialog template that holds either an ordinal or a string.
struct NameOrOrdinal {
    std::optional<std::uint16_t> ordinal;
    std::u16string text;

    bool empty() const { return !ordinal && text.empty(); }
};

struct DialogItem {
    std::uint32_t helpId, exStyle, style;
    std::int16_t x, y, cx, cy;
    std::int32_t id;
    NameOrOrdinal windowClass, title;
    Bytes creationData;
};

struct Dialog {
    std::uint32_t helpId, exStyle, style;
    std::int16_t x, y, cx, cy;
    NameOrOrdinal menu, windowClass;
    std::u16string title;
    bool hasFont = false;
    std::uint16_t pointSize = 0, weight = 0;
    std::uint8_t italic = 0, charset = 0;
    std::u16string typeface;
    std::vector<DialogItem> items;
};

// Only the extended form (DLGTEMPLATEEX) is accepted.
Dialog parseExtendedDialog(const Bytes& data);

// The string with this id from its block of sixteen, or nothing when the block is missing
// or the string is empty, which the system treats alike.
struct StringResource {
    std::u16string text;
    std::uint16_t language;
};
std::optional<StringResource> findString(const ResourceFile& file, std::uint16_t id);

struct GroupIconEntry {
    std::uint8_t width, height, colourCount;
    std::uint16_t planes, bitCount;
    std::uint32_t bytesInResource;
    std::uint16_t iconId;
};
std::vector<GroupIconEntry> parseGroupIcon(const Bytes& data);

struct IconImage {
    std::int32_t width, dibHeight;
    std::uint16_t planes, bitCount;
    std::uint32_t compression;
    std::size_t paletteSize;
    // The length that a colour bitmap and a 1-bit mask of this header's size need.
    std::size_t expectedLength;
};
IconImage parseIconImage(const Bytes& data);

struct VersionNode {
    std::u16string key;
    bool isText;
    Bytes value;  // for text nodes, UTF-16 without the terminating NUL
    std::vector<VersionNode> children;

    const VersionNode* child(const std::u16string& name) const;
    std::u16string text() const;
};
VersionNode parseVersion(const Bytes& data);

struct FixedFileInfo {
    std::uint32_t signature, structVersion;
    std::uint32_t fileVersionMS, fileVersionLS, productVersionMS, productVersionLS;
    std::uint32_t fileFlagsMask, fileFlags, fileOS, fileType, fileSubtype;
    std::uint32_t fileDateMS, fileDateLS;
};
FixedFileInfo parseFixedFileInfo(const Bytes& value);

std::string toUtf8(const std::u16string& text);

}  // namespace pe
