/*
 * Pins the byte layout through which a launch, its working directory and its arguments, is passed
 * on. Bytes are decoded under a kind number and compared with the expected launch, and encoded
 * launches are decoded again as kHandoverKindArgs, the kind whose layout the encoder writes.
 */
#include "shell/contract/handover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vanto::shell {
namespace {

// Copies by length, so NULs inside a std::string survive. A bare literal would end at its first
// NUL, hence the s suffix on the data that holds one.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct DecodeCase {
    std::uint32_t kind;
    std::string data;
    std::string working_directory;
    std::vector<std::string> args;
};

TEST(Handover, DecodesBothKinds) {
    using namespace std::string_literals;
    // U+FFFD in UTF-8. E2 82 before z is the start of a valid sequence and gives one; ED A0 80
    // gives three, since A0 cannot follow ED.
    const std::string fffd = "\xEF\xBF\xBD";
    const DecodeCase cases[] = {
        // Kind 1543: NUL before each argument, running to the end.
        {kHandoverKindArgs, "C:\\Users\\u\0C:\\vanto.exe\0vanto://auth?code=abc"s, "C:\\Users\\u",
         {"C:\\vanto.exe", "vanto://auth?code=abc"}},
        {kHandoverKindArgs, "C:\\dir\0C:\\vanto.exe"s, "C:\\dir", {"C:\\vanto.exe"}},
        {kHandoverKindArgs, "C:\\dir\0C:\\vanto.exe\0\0x|y"s, "C:\\dir", {"C:\\vanto.exe", "", "x|y"}},
        {kHandoverKindArgs, "C:\\dir\0"s, "C:\\dir", {""}},
        {kHandoverKindArgs, "", "", {}},
        {kHandoverKindArgs, "caf\xC3\xA9\0\xE2\x82\xAC"s, "caf\xC3\xA9", {"\xE2\x82\xAC"}},
        // Invalid UTF-8: one U+FFFD per maximal ill-formed subpart.
        {kHandoverKindArgs, "a\xFF\0\xE2\x82z\0\xF0\x9F\x98"s, "a" + fffd, {fffd + "z", fffd}},
        {kHandoverKindArgs, "\xC0\xAF\0\xED\xA0\x80"s, fffd + fffd, {fffd + fffd + fffd}},
        // Kind 1542: '|' between pieces, up to the first NUL.
        {kHandoverKindLegacy, "C:\\dir|C:\\vanto.exe|vanto://auth?code=abc", "C:\\dir",
         {"C:\\vanto.exe", "vanto://auth?code=abc"}},
        {kHandoverKindLegacy, "C:\\dir|C:\\vanto.exe\0|ignored"s, "C:\\dir", {"C:\\vanto.exe"}},
        {kHandoverKindLegacy, "\0C:\\dir|x"s, "", {}},
        {kHandoverKindLegacy, "", "", {}},
        {kHandoverKindLegacy, "d\xFF|\xE2\x82"s, "d" + fffd, {fffd}},
    };
    for (const DecodeCase& c : cases) {
        const auto data = bytes(c.data);
        auto launch = decode_handover(c.kind, data);
        // The checks below dereference launch, so a failed decode has to end the test here.
        ASSERT_TRUE(launch.ok()) << c.kind;
        EXPECT_EQ(launch->working_directory, c.working_directory) << c.kind << " " << c.data;
        EXPECT_EQ(launch->args, c.args) << c.kind << " " << c.data;
    }
}

TEST(Handover, OtherKindsAreNotHandled) {
    const auto data = bytes("C:\\dir");
    // 1541 and 1544 border the two handled kinds, so a range check off by one shows.
    for (const std::uint32_t kind : {0u, 1u, 1541u, 1544u, 0xFFFFFFFFu}) {
        auto launch = decode_handover(kind, data);
        ASSERT_FALSE(launch.ok()) << kind;
        EXPECT_EQ(launch.error().message, "handover of kind " + std::to_string(kind) + " is not handled");
    }
    EXPECT_FALSE(decode_handover(7, {}).ok());
}

TEST(Handover, EncodingRoundTrips) {
    const Launch launches[] = {
        {{"C:\\Program Files\\VANTO\\vanto.exe", "vanto://auth?code=abcdefghijklmnopqrst"}, "C:\\Users\\u"},
        {{"vanto.exe"}, ""},
        {{"vanto.exe", "", "with|bar", "caf\xC3\xA9"}, "D:\\"},
    };
    // The argument with '|' survives only because this kind separates by NUL; the legacy kind
    // would split it.
    for (const Launch& launch : launches) {
        const auto data = encode_handover(launch);
        auto decoded = decode_handover(kHandoverKindArgs, data);
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded->args, launch.args);
        EXPECT_EQ(decoded->working_directory, launch.working_directory);
    }
    using namespace std::string_literals;
    // A round trip alone would still pass if encoder and decoder changed together; these literal
    // bytes would not.
    EXPECT_EQ(encode_handover(Launch{{"p.exe", "x"}, "C:\\d"}), bytes("C:\\d\0p.exe\0x"s));
}

}  // namespace
}  // namespace vanto::shell
