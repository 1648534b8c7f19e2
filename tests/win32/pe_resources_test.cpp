// vanto.exe as a file: its header and every resource it carries, by type,
// id, language and bytes.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pe_image.h"
#include "win32_test_support.h"
#include "embedded/icon_ico.h"
#include "embedded/vanto_manifest.h"

namespace vanto::test {
namespace {

// Parses vanto.exe once for the whole suite, then compares its header and resources with values
// written out here and with the embedded icon and manifest. SetUpTestSuite leaves the result in
// the shared image_, which the fixture's tests read directly or through find and do not change.
// Pointers from find lead into that image, so they hold until TearDownTestSuite deletes it. The
// version test passes its resource's bytes on to read_version_block, and the last test gives both
// readers broken input without the fixture.
constexpr std::uint32_t kEnglishUnitedStates = 0x0409;
constexpr std::uint32_t kIcon = 3, kGroupIcon = 14, kVersion = 16, kManifest = 24;

// Little-endian: it starts at the highest byte and shifts down, so 00 00 B0 04 gives 0x04B00000.
// At least four bytes must follow at, since nothing here checks the range. The unsigned cast stops
// a byte of 0x80 or more from spreading its sign over the upper bits.
std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::u16string u16_text(std::string_view bytes) {
    std::u16string text;
    // Written as i + 1 < size because size - 1 would wrap around for empty input. An odd last byte
    // is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

class VantoExecutable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string file = read_file(sibling_path(L"vanto.exe"));
        // The image keeps its resource bytes in strings of its own, so it can outlive the local
        // file buffer.
        auto read = read_pe_image(file);
        ASSERT_TRUE(read.ok()) << read.error().message;
        image_ = new PeImage(std::move(read).value());
    }
    static void TearDownTestSuite() {
        delete image_;
        image_ = nullptr;
    }

    // Returns the first match in directory order, whatever its language, or nullptr. Callers
    // assert on the pointer before they use it.
    static const PeResource* find(std::uint32_t type, std::uint32_t id) {
        for (const PeResource& resource : image_->resources)
            if (resource.type == type && resource.id == id && !resource.named) return &resource;
        return nullptr;
    }

    static PeImage* image_;
};

PeImage* VantoExecutable::image_ = nullptr;

TEST_F(VantoExecutable, IsAnX64GuiProgramForWindows6) {
    EXPECT_EQ(image_->machine, 0x8664);
    EXPECT_EQ(image_->subsystem, 2);  // Windows GUI: no console window
    EXPECT_EQ(image_->major_subsystem_version, 6);
    EXPECT_EQ(image_->minor_subsystem_version, 0);
}

TEST_F(VantoExecutable, CarriesExactlyItsNineResourcesInEnglish) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
    for (const PeResource& resource : image_->resources) {
        EXPECT_FALSE(resource.named);
        EXPECT_EQ(resource.language, kEnglishUnitedStates) << resource.type << "/" << resource.id;
        found.emplace_back(resource.type, resource.id);
    }
    // The vectors are compared whole, so a missing, extra, repeated or reordered resource fails
    // the test. The list ascends by type, then by id.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{
        {kIcon, 1}, {kIcon, 2}, {kIcon, 3}, {kIcon, 4}, {kIcon, 5}, {kIcon, 6},
        {kGroupIcon, 32512}, {kVersion, 1}, {kManifest, 1}};
    EXPECT_EQ(found, expected);
}

// The group directory lists the six PNG images with their fixed sizes, and
// each icon resource holds exactly the image icon.ico has for that size.
TEST_F(VantoExecutable, IconGroupListsTheSixPngImages) {
    struct Entry {
        std::uint8_t edge;  // 0 stands for 256
        std::uint32_t bytes;
    };
    const Entry entries[] = {{16, 637}, {24, 1141}, {32, 1648}, {48, 2688}, {64, 3492}, {0, 10028}};

    // Three 16-bit fields: reserved 0, type 1 for icons, and 6 images. The explicit length is
    // needed because the literal begins with a NUL, which would otherwise end it at once.
    std::string expected_group("\0\0\1\0\6\0", 6);
    for (std::uint16_t i = 0; i < 6; ++i) {
        const Entry& e = entries[i];
        // A 14-byte entry: width, height, colour count, reserved, planes, bits per pixel, a 32-bit
        // length and the icon's id. The first image has 637 bytes, 0x027D, written 7D 02 00 00,
        // with id 1. The top length byte is fixed at 0, which holds for sizes below 16 MiB.
        const char bytes[] = {static_cast<char>(e.edge), static_cast<char>(e.edge), 0, 0, 1, 0, 32, 0,
                              static_cast<char>(e.bytes & 0xFF), static_cast<char>(e.bytes >> 8 & 0xFF),
                              static_cast<char>(e.bytes >> 16 & 0xFF), 0, static_cast<char>(i + 1), 0};
        expected_group.append(bytes, sizeof bytes);
    }
    const PeResource* group = find(kGroupIcon, 32512);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->bytes, expected_group);

    const std::string_view ico = embedded::icon_ico_text();
    for (std::uint32_t i = 0; i < 6; ++i) {
        const PeResource* icon = find(kIcon, i + 1);
        ASSERT_NE(icon, nullptr);
        ASSERT_EQ(icon->bytes.size(), entries[i].bytes);
        // In an .ico file a 6-byte header comes before 16-byte entries, each with its image's
        // offset in the last four bytes. For i = 2 that is read at 6 + 32 + 12 = 50.
        const std::size_t offset = u32_at(ico, 6 + i * 16 + 12);
        EXPECT_EQ(icon->bytes, ico.substr(offset, entries[i].bytes)) << "icon " << i + 1;
        EXPECT_EQ(icon->bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(icon->bytes[25], 6) << "colour type: 8-bit RGBA";
        // In a PNG the signature, the first chunk's length and type, and width and height fill
        // bytes 0 to 23, so depth is at 24 and colour type at 25.
        EXPECT_EQ(icon->bytes[24], 8) << "bit depth";
    }
}

TEST_F(VantoExecutable, VersionRecordHasItsFixedPartAndFiveStrings) {
    const PeResource* resource = find(kVersion, 1);
    ASSERT_NE(resource, nullptr);
    auto root = read_version_block(resource->bytes);
    ASSERT_TRUE(root.ok()) << root.error().message;
    EXPECT_EQ(root->key, u"VS_VERSION_INFO");

    const std::string& fixed = root->value;
    // Thirteen 32-bit fields; the loop below relies on this size, as u32_at does not check it.
    ASSERT_EQ(fixed.size(), 52u);
    const std::uint32_t expected_fixed[] = {
        0xFEEF04BD, 0x00010000,  // signature, structure version
        0x00000001, 0x00030000,  // file version 0.1.3.0
        0x00000001, 0x00030000,  // product version 0.1.3.0
        0x3F,       0,           // flags mask, flags
        0x00040004, 1, 0,        // VOS_NT_WINDOWS32, VFT_APP, subtype
        0,          0};          // file date
    for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(u32_at(fixed, i * 4), expected_fixed[i]) << "field " << i;

    ASSERT_EQ(root->children.size(), 2u);
    const VersionBlock& strings = root->children[0];
    EXPECT_EQ(strings.key, u"StringFileInfo");
    ASSERT_EQ(strings.children.size(), 1u);
    const VersionBlock& table = strings.children[0];
    // Language 0000 and code page 04b0 in hex, the same pair that the Translation value at the end
    // of this test must give.
    EXPECT_EQ(table.key, u"000004b0");
    const std::pair<std::u16string, std::u16string> expected_strings[] = {
        {u"CompanyName", u"VANTO"}, {u"FileDescription", u"VANTO"}, {u"FileVersion", u"0.1.3"},
        {u"ProductName", u"VANTO"}, {u"ProductVersion", u"0.1.3"}};
    ASSERT_EQ(table.children.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(table.children[i].key, expected_strings[i].first);
        // The value is raw bytes and may include its terminator, so trailing NULs are removed
        // before comparing.
        std::u16string value = u16_text(table.children[i].value);
        while (!value.empty() && value.back() == u'\0') value.pop_back();
        EXPECT_EQ(value, expected_strings[i].second);
    }

    const VersionBlock& variables = root->children[1];
    EXPECT_EQ(variables.key, u"VarFileInfo");
    ASSERT_EQ(variables.children.size(), 1u);
    EXPECT_EQ(variables.children[0].key, u"Translation");
    ASSERT_EQ(variables.children[0].value.size(), 4u);
    EXPECT_EQ(u32_at(variables.children[0].value, 0), 0x04B00000u);  // language 0x0000, code page 0x04B0
}

TEST_F(VantoExecutable, ManifestDeclaresOnlyCommonControls6) {
    const PeResource* manifest = find(kManifest, 1);
    ASSERT_NE(manifest, nullptr);
    // Equality ties the resource to the embedded copy; the searches below still catch a change
    // made to both.
    EXPECT_EQ(manifest->bytes, embedded::vanto_manifest_text());
    const std::string& text = manifest->bytes;
    for (const char* present : {"urn:schemas-microsoft-com:asm.v1", "manifestVersion=\"1.0\"",
                                "name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
                                "type=\"win32\"", "processorArchitecture=\"*\"", "language=\"*\"",
                                "publicKeyToken=\"6595b64144ccf1df\""})
        EXPECT_NE(text.find(present), std::string::npos) << present;
    for (const char* absent : {"requestedExecutionLevel", "dpiAware", "dpiAwareness", "supportedOS", "trustInfo"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    // The first and last occurrence are at the same place only when there are not two.
    EXPECT_EQ(text.find("<dependency>"), text.rfind("<dependency>"));
}

// The reader meets arbitrary bytes with an error, never a crash.
TEST(PeImageReader, RefusesBrokenFiles) {
    EXPECT_FALSE(read_pe_image("").ok());
    EXPECT_FALSE(read_pe_image("MZ").ok());
    // At 512 bytes the buffer is long enough to hold the offset field at 0x3C. That field reads
    // 0x7FF0, or 32752, so it is the target that lies outside.
    std::string header(0x200, '\0');
    header[0] = 'M';
    header[1] = 'Z';
    header[0x3C] = static_cast<char>(0xF0);
    header[0x3D] = 0x7F;  // PE header far past the end
    EXPECT_FALSE(read_pe_image(header).ok());
    // The first word claims a length of 65535 in a block of six bytes.
    EXPECT_FALSE(read_version_block(std::string("\xff\xff\0\0\0\0", 6)).ok());
}

}  // namespace
}  // namespace vanto::test
