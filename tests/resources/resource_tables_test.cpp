// Reads the resources back out of the built release executable and compares them with the
// values the program's users and its code rely on: dialog layouts, the system-menu text,
// the icon images, the version block and the manifest.
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pe_resources.h"

namespace {

// Filled by main before the tests run and empty when no path was given, which SetUpTestSuite turns
// into a load error. Nothing that runs during static initialisation may read it.
std::string g_exePath;

// A Windows language identifier: the primary language 0x11 in the low ten bits and sublanguage 1
// above them, 0x0400 + 0x11.
constexpr std::uint16_t kJapanese = 0x0411;

// A predefined control class, which a template may name by ordinal or by its name.
struct ControlClass {
    std::uint16_t ordinal;
    // Must be lower case, because IsClass lowers the template's text but not this one.
    std::u16string name;
};
// These two stay above kDialogs, whose initialisers copy them; objects of one source file are
// initialised in the order of their definitions.
const ControlClass kButton{0x0080, u"button"};
const ControlClass kStatic{0x0082, u"static"};

::testing::AssertionResult IsClass(const pe::NameOrOrdinal& field, const ControlClass& want) {
    if (field.ordinal == want.ordinal) return ::testing::AssertionSuccess();
    std::u16string lower = field.text;
    // Windows compares class names without regard to case, so "BUTTON" and "Button" both become
    // "button". Folding A to Z is enough for the two names expected here.
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    // A field with a different ordinal must not pass on its text, hence the test that no ordinal
    // is set.
    if (!field.ordinal && lower == want.name) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "class is "
           << (field.ordinal ? "ordinal " + std::to_string(*field.ordinal) : pe::toUtf8(field.text))
           << ", expected " << pe::toUtf8(want.name);
}

class ReleaseResources : public ::testing::Test {
protected:
    // Loads the executable once for the tests of a suite. An exception is kept as text instead of
    // escaping, so that SetUp can fail each test with the reason.
    static void SetUpTestSuite() {
        if (g_exePath.empty()) {
            s_loadError = "no executable given: pass the path of the release Vostrane.exe";
            return;
        }
        try {
            s_file = std::make_unique<pe::ResourceFile>(g_exePath);
        } catch (const std::exception& e) {
            s_loadError = e.what();
        }
    }
    static void TearDownTestSuite() { s_file.reset(); }
    // A fatal failure here makes GoogleTest skip the test body, so the bodies may use s_file
    // without checking it.
    void SetUp() override { ASSERT_TRUE(s_file) << s_loadError; }

    // The one language version of a numbered resource.
    static const pe::Resource& only(std::uint16_t type, std::uint16_t name) {
        // The vector holds pointers, so the reference returned below outlives it; it must not be
        // used after TearDownTestSuite has released the file.
        auto found = s_file->find(type, name);
        // None and several are both errors: a second language version would make it a matter of
        // chance which one is checked. The exception fails the running test, and unlike an ASSERT
        // it works in a function that returns a value.
        if (found.size() != 1)
            throw std::runtime_error("resource " + std::to_string(type) + "/" +
                                     std::to_string(name) + " found " +
                                     std::to_string(found.size()) + " times, expected once");
        return *found.front();
    }

    static std::unique_ptr<pe::ResourceFile> s_file;
    static std::string s_loadError;
};
std::unique_ptr<pe::ResourceFile> ReleaseResources::s_file;
std::string ReleaseResources::s_loadError;

TEST_F(ReleaseResources, IsThe32BitBuild) {
    EXPECT_EQ(s_file->machine(), 0x014C) << g_exePath << " is not an i386 executable";
}

// ---- Dialog templates ---------------------------------------------------------------

struct ExpectedControl {
    // The controls that no code addresses by number carry -1 here.
    std::int32_t id;
    ControlClass windowClass;
    // A text, an ordinal (the icon of a static icon control), or neither for the one text
    // whose wording is free: then any single non-empty line passes.
    std::optional<std::u16string> text;
    // Looked at only when text is unset; a control with both would be checked by its text alone.
    std::optional<std::uint16_t> ordinal;
    // In dialog units, as the template stores them, not in pixels.
    std::int16_t x, y, cx, cy;
    // The whole style word is compared, so a flag gained or lost fails the test as well.
    std::uint32_t style;
};

struct ExpectedDialog {
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    std::uint16_t id;
    std::uint32_t style, exStyle;
    std::int16_t cx, cy;
    std::u16string caption;
    // In the order of the template, since the test pairs controls by index; that order is also the
    // one the Tab key follows.
    std::vector<ExpectedControl> controls;
};

// Each entry becomes a test of its own. In a control, the two values after the class are text and
// ordinal: the icon control has {} and 128, the group that the icon test reads, and the control
// with {} twice is the one whose wording is free.
const ExpectedDialog kDialogs[] = {
    {"Main",
     102,
     0x90CA00C0,
     0x00040010,
     150,
     63,
     u"Vostrane Ver 0.02",
     {
         {1, kButton, u"Mirel化", {}, 7, 7, 136, 16, 0x50010001},
         {2, kButton, u"終了", {}, 7, 40, 136, 16, 0x50010000},
         {3, kButton, u"非Mirel化", {}, 7, 23, 136, 16, 0x50010001},
     }},
    {"About",
     100,
     0x80C800C8,
     0,
     235,
     55,
     u"バージョン情報 Vostrane",
     {
         {-1, kStatic, {}, 128, 11, 17, 20, 20, 0x50000003},
         {-1, kStatic, u"Vostrane Version 1.0", {}, 40, 10, 119, 8, 0x50020080},
         {-1, kStatic, {}, {}, 40, 25, 119, 8, 0x50020000},
         {1, kButton, u"OK", {}, 178, 7, 50, 16, 0x50030001},
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExpectedDialog. Without it a failure would show the parameter as raw bytes.
void PrintTo(const ExpectedDialog& dialog, std::ostream* out) { *out << "dialog " << dialog.id; }

// A suite of its own to GoogleTest, so the inherited set-up and tear-down run for it separately
// and the executable is loaded again.
class DialogTemplate : public ReleaseResources,
                       public ::testing::WithParamInterface<ExpectedDialog> {};

TEST_P(DialogTemplate, MatchesItsLayout) {
    const ExpectedDialog& want = GetParam();
    const pe::Resource& resource = only(pe::type::Dialog, want.id);
    EXPECT_EQ(resource.language, kJapanese);

    const pe::Dialog d = pe::parseExtendedDialog(resource.data);
    EXPECT_EQ(d.helpId, 0u);
    EXPECT_EQ(d.style, want.style);
    EXPECT_EQ(d.exStyle, want.exStyle);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.cx, want.cx);
    EXPECT_EQ(d.cy, want.cy);
    EXPECT_TRUE(d.menu.empty());
    EXPECT_TRUE(d.windowClass.empty());
    EXPECT_EQ(d.title, want.caption) << pe::toUtf8(d.title);
    // Fatal, because the font fields below keep their defaults when the template has no font.
    ASSERT_TRUE(d.hasFont);
    EXPECT_EQ(d.typeface, u"MS UI Gothic");
    EXPECT_EQ(d.pointSize, 9);
    EXPECT_EQ(d.weight, 0);
    EXPECT_EQ(d.italic, 0);
    EXPECT_EQ(d.charset, 1);

    // Fatal, because the loop indexes both lists with the same i.
    ASSERT_EQ(d.items.size(), want.controls.size());
    for (std::size_t i = 0; i < d.items.size(); ++i) {
        SCOPED_TRACE("control #" + std::to_string(i));
        const pe::DialogItem& got = d.items[i];
        const ExpectedControl& c = want.controls[i];
        EXPECT_EQ(got.id, c.id);
        EXPECT_TRUE(IsClass(got.windowClass, c.windowClass));
        // The three forms an expected title can take: exact text, ordinal, or free wording that
        // must be one non-empty line. The first and last also insist that the title is not an
        // ordinal.
        if (c.text) {
            EXPECT_FALSE(got.title.ordinal);
            EXPECT_EQ(got.title.text, *c.text) << pe::toUtf8(got.title.text);
        } else if (c.ordinal) {
            EXPECT_EQ(got.title.ordinal, c.ordinal);
        } else {
            EXPECT_FALSE(got.title.ordinal);
            EXPECT_FALSE(got.title.text.empty());
            EXPECT_EQ(got.title.text.find_first_of(u"\r\n"), std::u16string::npos);
        }
        EXPECT_EQ(got.x, c.x);
        EXPECT_EQ(got.y, c.y);
        EXPECT_EQ(got.cx, c.cx);
        EXPECT_EQ(got.cy, c.cy);
        EXPECT_EQ(got.style, c.style);
        EXPECT_EQ(got.exStyle, 0u);
        EXPECT_EQ(got.helpId, 0u);
        EXPECT_TRUE(got.creationData.empty());
    }
}

// With the empty prefix and this naming function the tests are called
// DialogTemplate.MatchesItsLayout/Main and so on; without the function they would be numbered.
INSTANTIATE_TEST_SUITE_P(, DialogTemplate, ::testing::ValuesIn(kDialogs),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- String table -----------------------------------------------------------------

TEST_F(ReleaseResources, SystemMenuTextIsJapaneseString101) {
    // String tables are stored in blocks of sixteen: id 101 is entry 5 of block 7, as 101 = 6 * 16
    // + 5 and blocks count from 1.
    auto about = pe::findString(*s_file, 101);
    ASSERT_TRUE(about);
    EXPECT_EQ(about->text, u"バージョン情報 Vostrane(&A)...") << pe::toUtf8(about->text);
    EXPECT_EQ(about->language, kJapanese);
}

// Without a title string the framework titles the program after its file name, which is
// the caption every message box must carry.
TEST_F(ReleaseResources, HasNoApplicationTitleString) {
    // Passes for a missing block and for an empty entry alike, since findString answers both with
    // nothing.
    EXPECT_FALSE(pe::findString(*s_file, 0xE000));
}

// ---- Icon ---------------------------------------------------------------------------

TEST_F(ReleaseResources, IconGroupHasNineDibsWithMasksInOrder) {
    struct Image {
        std::uint8_t size;
        std::uint16_t bits;
    };
    // Compared by index, so the order is part of what is checked: by colour depth first, then from
    // large to small.
    const Image kOrder[] = {{48, 4}, {32, 4},  {16, 4},  {48, 8}, {32, 8},
                            {16, 8}, {48, 24}, {32, 24}, {16, 24}};

    const auto group = pe::parseGroupIcon(only(pe::type::GroupIcon, 128).data);
    ASSERT_EQ(group.size(), std::size(kOrder));
    for (std::size_t i = 0; i < group.size(); ++i) {
        const Image& want = kOrder[i];
        const pe::GroupIconEntry& entry = group[i];
        SCOPED_TRACE("image #" + std::to_string(i) + ", " + std::to_string(want.size) + " px at " +
                     std::to_string(want.bits) + " bpp");
        EXPECT_EQ(entry.width, want.size);
        EXPECT_EQ(entry.height, want.size);
        EXPECT_EQ(entry.bitCount, want.bits);
        EXPECT_EQ(entry.planes, 1);
        // The field is one byte, so 256 colours do not fit; images of 8 bits and more store 0.
        EXPECT_EQ(entry.colourCount, want.bits == 4 ? 16 : 0);

        // The group holds only a directory; each entry leads by its id to the icon resource with
        // the pixels, and both must agree on size and depth.
        const pe::Resource& icon = only(pe::type::Icon, entry.iconId);
        EXPECT_EQ(icon.data.size(), entry.bytesInResource);
        const pe::IconImage image = pe::parseIconImage(icon.data);
        EXPECT_EQ(image.width, want.size);
        // For the 48 pixel image this is 96: 48 rows of colour and 48 rows of mask.
        EXPECT_EQ(image.dibHeight, 2 * want.size)
            << "height must count the colour bitmap and the mask";
        EXPECT_EQ(image.planes, 1);
        EXPECT_EQ(image.bitCount, want.bits);
        EXPECT_EQ(image.compression, 0u);
        // 16 entries at 4 bits, 256 at 8 bits, and none at 24 bits, where pixels hold their colour
        // directly.
        EXPECT_EQ(image.paletteSize, want.bits == 24 ? 0u : 1u << want.bits);
        // For 48 pixels at 4 bits: 40 bytes of header, 16 * 4 of palette, 48 rows of 24 bytes and
        // 48 mask rows of 6 bytes padded to 8, so 40 + 64 + 1152 + 384 = 1640.
        EXPECT_EQ(icon.data.size(), image.expectedLength) << "colour bitmap plus 1-bit mask";
    }
}

// ---- Version block ------------------------------------------------------------------

TEST_F(ReleaseResources, VersionBlockCarriesTheReleaseValues) {
    const pe::Resource& resource = only(pe::type::Version, 1);
    EXPECT_EQ(resource.language, kJapanese);
    const pe::VersionNode root = pe::parseVersion(resource.data);
    EXPECT_EQ(root.key, u"VS_VERSION_INFO");

    const pe::FixedFileInfo fixed = pe::parseFixedFileInfo(root.value);
    EXPECT_EQ(fixed.signature, 0xFEEF04BDu);
    // Each half packs two 16-bit parts, so MS 0 and LS 2 read as 0.0.0.2. The version strings
    // further down are checked separately and hold 0.0.0.1.
    EXPECT_EQ(fixed.fileVersionMS, 0u);
    EXPECT_EQ(fixed.fileVersionLS, 2u);
    EXPECT_EQ(fixed.productVersionMS, 0u);
    EXPECT_EQ(fixed.productVersionLS, 2u);
    EXPECT_EQ(fixed.fileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed.fileFlags, 0u);
    EXPECT_EQ(fixed.fileOS, 0x4u);
    EXPECT_EQ(fixed.fileType, 1u);
    EXPECT_EQ(fixed.fileSubtype, 0u);
    EXPECT_EQ(fixed.fileDateMS, 0u);
    EXPECT_EQ(fixed.fileDateLS, 0u);

    const pe::VersionNode* stringInfo = root.child(u"StringFileInfo");
    ASSERT_TRUE(stringInfo);
    ASSERT_EQ(stringInfo->children.size(), 1u);
    const pe::VersionNode& table = stringInfo->children.front();
    // Language and code page as eight hex digits: 0411, then 03a4, which is 932. The Translation
    // value at the end must name the same pair.
    EXPECT_EQ(table.key, u"041103a4");

    const std::pair<std::u16string, std::u16string> kValues[] = {
        {u"FileDescription", u"Vostrane"},  {u"FileVersion", u"0.0.0.1"},
        {u"InternalName", u"Vostrane.exe"}, {u"OriginalFilename", u"Vostrane.exe"},
        {u"ProductName", u"Vostrane"},      {u"ProductVersion", u"0.0.0.1"},
    };
    for (const auto& [key, value] : kValues) {
        const pe::VersionNode* entry = table.child(key);
        ASSERT_TRUE(entry) << pe::toUtf8(key);
        EXPECT_TRUE(entry->isText) << pe::toUtf8(key);
        EXPECT_EQ(entry->text(), value) << pe::toUtf8(key);
    }
    // For these two only the project's name is required, so the wording around it may change.
    for (const char16_t* key : {u"CompanyName", u"LegalCopyright"}) {
        const pe::VersionNode* entry = table.child(key);
        ASSERT_TRUE(entry) << pe::toUtf8(key);
        EXPECT_NE(entry->text().find(u"The Vostrane project"), std::u16string::npos)
            << pe::toUtf8(key) << ": " << pe::toUtf8(entry->text());
    }
    // All keys looked up above exist by now, so a count of 6 + 2 leaves no room for another entry.
    // The 2 stands for the keys of the loop before and changes with it.
    EXPECT_EQ(table.children.size(), std::size(kValues) + 2) << "no entries beyond the known ones";

    const pe::VersionNode* varInfo = root.child(u"VarFileInfo");
    ASSERT_TRUE(varInfo);
    const pe::VersionNode* translation = varInfo->child(u"Translation");
    ASSERT_TRUE(translation);
    EXPECT_EQ(translation->value, (pe::Bytes{0x11, 0x04, 0xA4, 0x03})) << "0x0411, code page 932";
}

// ---- Manifest -----------------------------------------------------------------------

TEST_F(ReleaseResources, ManifestAsksForVisualStylesSystemDpiAndNoElevation) {
    const pe::Resource& manifest = only(pe::type::Manifest, 1);
    const std::string xml(manifest.data.begin(), manifest.data.end());
    // Searched as plain text, not parsed as XML, so quotes and spacing must match exactly. The
    // last needle leaves out the opening tag, which may carry a namespace attribute.
    for (const char* needle : {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
                               "level=\"asInvoker\"", "uiAccess=\"false\"", ">true</dpiAware>"}) {
        EXPECT_NE(xml.find(needle), std::string::npos) << needle;
    }
    EXPECT_EQ(xml.find("dpiAwareness"), std::string::npos)
        << "per-monitor awareness is not handled";
}

}  // namespace

// The executable's path is the one argument left after GoogleTest's own; test discovery
// runs without it, so its absence only fails the tests themselves.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has removed its own options from argv, so what is counted here is the program
    // name and at most one path.
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [gtest options] PATH/TO/Vostrane.exe\n", argv[0]);
        return 2;
    }
    if (argc == 2) g_exePath = argv[1];
    return RUN_ALL_TESTS();
}
