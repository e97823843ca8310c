// Reads the version block back out of the release's console program: deployment tools and the
// file's properties show it, so it must carry the release version that CMakeLists.txt sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "pe_resources.h"

namespace {

TEST(ConsoleProgramVersion, BlockCarriesTheReleaseVersion) {
    const pe::ResourceFile file(VOSTRANE_CONSOLE_PROGRAM);
    const auto blocks = file.find(pe::type::Version, 1);
    ASSERT_EQ(blocks.size(), 1u);
    const pe::VersionNode root = pe::parseVersion(blocks.front()->data);

    const pe::FixedFileInfo fixed = pe::parseFixedFileInfo(root.value);
    const std::uint32_t high = VOSTRANE_VERSION_MAJOR << 16 | VOSTRANE_VERSION_MINOR;
    const std::uint32_t low = VOSTRANE_VERSION_PATCH << 16;
    EXPECT_EQ(fixed.fileVersionMS, high);
    EXPECT_EQ(fixed.fileVersionLS, low);
    EXPECT_EQ(fixed.productVersionMS, high);
    EXPECT_EQ(fixed.productVersionLS, low);

    const pe::VersionNode* stringInfo = root.child(u"StringFileInfo");
    ASSERT_TRUE(stringInfo);
    ASSERT_EQ(stringInfo->children.size(), 1u);
    const pe::VersionNode& table = stringInfo->children.front();
    const std::u16string version(VOSTRANE_VERSION, VOSTRANE_VERSION + sizeof VOSTRANE_VERSION - 1);
    const std::pair<std::u16string, std::u16string> kValues[] = {
        {u"FileVersion", version},
        {u"ProductVersion", version},
        {u"ProductName", u"Vostrane"},
        {u"OriginalFilename", u"vostrane-cli.exe"},
    };
    for (const auto& [key, value] : kValues) {
        const pe::VersionNode* entry = table.child(key);
        ASSERT_TRUE(entry) << pe::toUtf8(key);
        EXPECT_EQ(entry->text(), value) << pe::toUtf8(key);
    }
}

}  // namespace
