#include "pe_resources.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pe {
namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// Little-endian reads with bounds checks over one byte range.
class Cursor {
public:
    Cursor(const Bytes& bytes, std::size_t begin = 0, std::size_t end = SIZE_MAX)
        : m_bytes(bytes), m_pos(begin), m_end(std::min(end, bytes.size())) {
        if (begin > m_end) fail("range starts past its end");
    }

    // The part from here to an earlier end, over the same bytes.
    Cursor until(std::size_t end) const {
        if (end > m_end) fail("nested range runs past its parent");
        return Cursor(m_bytes, m_pos, end);
    }
    std::size_t pos() const { return m_pos; }
    std::size_t end() const { return m_end; }
    bool atEnd() const { return m_pos >= m_end; }
    void seek(std::size_t pos) {
        if (pos > m_end) fail("seek past the end");
        m_pos = pos;
    }
    void skip(std::size_t n) { seek(m_pos + n); }
    // Alignment counts from the start of the buffer: resource data starts aligned.
    void align(std::size_t to) { seek(std::min(m_end, (m_pos + to - 1) / to * to)); }

    std::uint8_t u8() { return take(1)[0]; }
    std::uint16_t u16() {
        const std::uint8_t* p = take(2);
        return static_cast<std::uint16_t>(p[0] | p[1] << 8);
    }
    std::uint32_t u32() {
        const std::uint8_t* p = take(4);
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    Bytes bytes(std::size_t n) {
        const std::uint8_t* p = take(n);
        return Bytes(p, p + n);
    }
    std::u16string zeroTerminated() {
        std::u16string text;
        for (char16_t c; (c = u16()) != 0;) text += c;
        return text;
    }

private:
    const std::uint8_t* take(std::size_t n) {
        if (n > m_end - m_pos) fail("read past the end of the data");
        const std::uint8_t* p = m_bytes.data() + m_pos;
        m_pos += n;
        return p;
    }

    const Bytes& m_bytes;
    std::size_t m_pos, m_end;
};

struct Section {
    std::uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

std::size_t fileOffset(const std::vector<Section>& sections, std::uint32_t rva,
                       std::uint32_t size) {
    for (const Section& s : sections) {
        std::uint32_t extent = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress && rva - s.virtualAddress < extent) {
            std::uint32_t inside = rva - s.virtualAddress;
            if (inside + static_cast<std::uint64_t>(size) > s.rawSize)
                fail("resource data not in the file");
            return s.rawOffset + inside;
        }
    }
    fail("address in no section");
}

NameOrOrdinal nameOrOrdinal(Cursor& in) {
    NameOrOrdinal field;
    std::uint16_t first = in.u16();
    if (first == 0xFFFF) {
        field.ordinal = in.u16();
    } else if (first != 0) {
        field.text = static_cast<char16_t>(first) + in.zeroTerminated();
    }
    return field;
}

VersionNode versionNode(Cursor& in) {
    in.align(4);
    std::size_t start = in.pos();
    std::uint16_t length = in.u16();
    std::uint16_t valueLength = in.u16();
    std::uint16_t valueType = in.u16();
    if (length < 6 || start + length > in.end()) fail("version node length out of range");
    Cursor node = in.until(start + length);
    VersionNode result;
    result.key = node.zeroTerminated();
    result.isText = valueType == 1;
    node.align(4);
    if (valueLength != 0) {
        std::size_t byteLength = result.isText ? valueLength * 2u : valueLength;
        result.value = node.bytes(std::min(byteLength, node.end() - node.pos()));
        if (result.isText) {
            std::size_t chars = 0;
            while (chars * 2 + 1 < result.value.size() &&
                   (result.value[chars * 2] | result.value[chars * 2 + 1]) != 0)
                ++chars;
            result.value.resize(chars * 2);
        }
    }
    node.align(4);
    while (!node.atEnd()) result.children.push_back(versionNode(node));
    in.seek(start + length);
    return result;
}

}  // namespace

ResourceFile::ResourceFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) fail("cannot open " + path);
    const Bytes file{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};

    Cursor in(file);
    if (in.u16() != 0x5A4D) fail("no MZ header");
    in.seek(0x3C);
    in.seek(in.u32());
    if (in.u32() != 0x00004550) fail("no PE signature");
    m_machine = in.u16();
    std::uint16_t sectionCount = in.u16();
    in.skip(12);
    std::uint16_t optionalSize = in.u16();
    in.skip(2);
    std::size_t optionalStart = in.pos();
    std::uint16_t magic = in.u16();
    if (magic != 0x10B && magic != 0x20B) fail("unknown optional header");
    // The data directories follow the NumberOfRvaAndSizes field; resources are entry 2.
    in.seek(optionalStart + (magic == 0x10B ? 92 : 108));
    if (in.u32() <= 2) fail("no resource directory");
    in.skip(2 * 8);
    std::uint32_t resourceRva = in.u32();
    std::uint32_t resourceSize = in.u32();

    in.seek(optionalStart + optionalSize);
    std::vector<Section> sections;
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        in.skip(8);
        Section s;
        s.virtualSize = in.u32();
        s.virtualAddress = in.u32();
        s.rawSize = in.u32();
        s.rawOffset = in.u32();
        in.skip(16);
        sections.push_back(s);
    }
    if (resourceRva == 0) return;

    const std::size_t root = fileOffset(sections, resourceRva, resourceSize);
    Cursor tree(file, root, root + resourceSize);
    auto readName = [&](std::uint32_t nameField) {
        Id id;
        if (nameField & 0x80000000u) {
            Cursor name(file, root + (nameField & 0x7FFFFFFFu), root + resourceSize);
            std::uint16_t length = name.u16();
            for (std::uint16_t i = 0; i < length; ++i) id.name += static_cast<char16_t>(name.u16());
        } else {
            id.number = static_cast<std::uint16_t>(nameField);
        }
        return id;
    };
    // Each level is a directory header followed by named entries, then numbered ones.
    auto entries = [&](std::size_t directory) {
        tree.seek(directory + 12);
        unsigned count = tree.u16();
        count += tree.u16();
        std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
        for (unsigned i = 0; i < count; ++i) {
            std::uint32_t name = tree.u32();
            list.emplace_back(name, tree.u32());
        }
        return list;
    };
    auto subdirectory = [&](std::uint32_t offset) {
        if (!(offset & 0x80000000u)) fail("resource tree is too shallow");
        return root + (offset & 0x7FFFFFFFu);
    };
    for (auto [typeName, typeOffset] : entries(root)) {
        for (auto [nameName, nameOffset] : entries(subdirectory(typeOffset))) {
            for (auto [language, dataOffset] : entries(subdirectory(nameOffset))) {
                if (dataOffset & 0x80000000u) fail("resource tree is too deep");
                tree.seek(root + dataOffset);
                std::uint32_t dataRva = tree.u32();
                std::uint32_t dataSize = tree.u32();
                Cursor data(file, fileOffset(sections, dataRva, dataSize));
                m_resources.push_back(Resource{readName(typeName), readName(nameName),
                                               static_cast<std::uint16_t>(language),
                                               data.bytes(dataSize)});
            }
        }
    }
}

std::vector<const Resource*> ResourceFile::find(std::uint16_t type, std::uint16_t name) const {
    std::vector<const Resource*> found;
    for (const Resource& r : m_resources)
        if (r.type.number == type && r.name.number == name) found.push_back(&r);
    return found;
}

Dialog parseExtendedDialog(const Bytes& data) {
    Cursor in(data);
    if (in.u16() != 1 || in.u16() != 0xFFFF) fail("not an extended dialog template");
    Dialog d;
    d.helpId = in.u32();
    d.exStyle = in.u32();
    d.style = in.u32();
    std::uint16_t itemCount = in.u16();
    d.x = in.i16();
    d.y = in.i16();
    d.cx = in.i16();
    d.cy = in.i16();
    d.menu = nameOrOrdinal(in);
    d.windowClass = nameOrOrdinal(in);
    d.title = in.zeroTerminated();
    constexpr std::uint32_t DS_SETFONT = 0x40;
    if (d.style & DS_SETFONT) {
        d.hasFont = true;
        d.pointSize = in.u16();
        d.weight = in.u16();
        d.italic = in.u8();
        d.charset = in.u8();
        d.typeface = in.zeroTerminated();
    }
    for (std::uint16_t i = 0; i < itemCount; ++i) {
        in.align(4);
        DialogItem item;
        item.helpId = in.u32();
        item.exStyle = in.u32();
        item.style = in.u32();
        item.x = in.i16();
        item.y = in.i16();
        item.cx = in.i16();
        item.cy = in.i16();
        item.id = static_cast<std::int32_t>(in.u32());
        item.windowClass = nameOrOrdinal(in);
        item.title = nameOrOrdinal(in);
        std::uint16_t extra = in.u16();
        item.creationData = in.bytes(extra);
        d.items.push_back(std::move(item));
    }
    return d;
}

std::optional<StringResource> findString(const ResourceFile& file, std::uint16_t id) {
    auto blocks = file.find(type::String, static_cast<std::uint16_t>(id / 16 + 1));
    if (blocks.empty()) return std::nullopt;
    if (blocks.size() > 1) fail("string block in several languages");
    Cursor in(blocks.front()->data);
    for (unsigned i = 0; i < id % 16; ++i) in.skip(in.u16() * 2u);
    StringResource s{{}, blocks.front()->language};
    for (std::uint16_t length = in.u16(); length > 0; --length)
        s.text += static_cast<char16_t>(in.u16());
    if (s.text.empty()) return std::nullopt;
    return s;
}

std::vector<GroupIconEntry> parseGroupIcon(const Bytes& data) {
    Cursor in(data);
    if (in.u16() != 0 || in.u16() != 1) fail("not an icon group");
    std::vector<GroupIconEntry> entries(in.u16());
    for (GroupIconEntry& e : entries) {
        e.width = in.u8();
        e.height = in.u8();
        e.colourCount = in.u8();
        in.skip(1);
        e.planes = in.u16();
        e.bitCount = in.u16();
        e.bytesInResource = in.u32();
        e.iconId = in.u16();
    }
    if (!in.atEnd()) fail("icon group longer than its entries");
    return entries;
}

IconImage parseIconImage(const Bytes& data) {
    Cursor in(data);
    if (in.u32() != 40) fail("icon image is not a DIB with a BITMAPINFOHEADER");
    IconImage image;
    image.width = static_cast<std::int32_t>(in.u32());
    image.dibHeight = static_cast<std::int32_t>(in.u32());
    image.planes = in.u16();
    image.bitCount = in.u16();
    image.compression = in.u32();
    in.skip(12);
    std::uint32_t coloursUsed = in.u32();
    image.paletteSize =
        image.bitCount <= 8 ? (coloursUsed ? coloursUsed : 1u << image.bitCount) : coloursUsed;
    auto stride = [](std::size_t pixels, std::size_t bits) {
        return (pixels * bits + 31) / 32 * 4;
    };
    std::size_t height = static_cast<std::size_t>(std::max(image.dibHeight, 0) / 2);
    std::size_t width = static_cast<std::size_t>(std::max(image.width, 0));
    image.expectedLength = 40 + 4 * image.paletteSize + stride(width, image.bitCount) * height +
                           stride(width, 1) * height;
    return image;
}

const VersionNode* VersionNode::child(const std::u16string& name) const {
    for (const VersionNode& c : children)
        if (c.key == name) return &c;
    return nullptr;
}

std::u16string VersionNode::text() const {
    std::u16string s;
    for (std::size_t i = 0; i + 1 < value.size(); i += 2)
        s += static_cast<char16_t>(value[i] | value[i + 1] << 8);
    return s;
}

VersionNode parseVersion(const Bytes& data) {
    Cursor in(data);
    return versionNode(in);
}

FixedFileInfo parseFixedFileInfo(const Bytes& value) {
    if (value.size() != 52) fail("VS_FIXEDFILEINFO has the wrong size");
    Cursor in(value);
    FixedFileInfo f;
    for (std::uint32_t* field :
         {&f.signature, &f.structVersion, &f.fileVersionMS, &f.fileVersionLS, &f.productVersionMS,
          &f.productVersionLS, &f.fileFlagsMask, &f.fileFlags, &f.fileOS, &f.fileType,
          &f.fileSubtype, &f.fileDateMS, &f.fileDateLS})
        *field = in.u32();
    return f;
}

std::string toUtf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace pe
