/*
 * Checks the unpadded base64url encoder against published vectors and hand-made bytes, through its
 * returning and its appending form, and holds base64url_encoded_length to the size really
 * produced.
 */
#include "web/base64url.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace vanto::web {
namespace {

TEST(Base64Url, Rfc4648Vectors) {
    // RFC 4648 section 10, with the padding that this encoder leaves out.
    const struct {
        std::string_view input;
        std::string_view expected;
    } cases[] = {
        {"", ""},         {"f", "Zg"},         {"fo", "Zm8"},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64url_encode(c.input), c.expected) << c.input;
        // Without padding a remainder still costs characters: 4 bytes give 4 + 2 = 6, and 5 bytes
        // give 4 + 3 = 7.
        EXPECT_EQ(base64url_encoded_length(c.input.size()), c.expected.size()) << c.input;
    }
}

TEST(Base64Url, UsesTheUrlSafeAlphabet) {
    // 0xFB 0xFF 0xBF is "+/+/" in the standard alphabet.
    const std::array<unsigned char, 3> bytes = {0xFB, 0xFF, 0xBF};
    // The 24 bits split into the values 62, 63, 62, 63, the two places where the alphabets differ.
    EXPECT_EQ(base64url_encode(bytes), "-_-_");
    const std::array<unsigned char, 2> two = {0xFF, 0xFF};
    // Two bytes leave four bits for the last character; filled up with zeros they make 60, which
    // is "8".
    EXPECT_EQ(base64url_encode(two), "__8");
}

TEST(Base64Url, Rfc7636AppendixBVerifier) {
    const std::array<unsigned char, 32> random = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                                  125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                                  191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
    EXPECT_EQ(base64url_encode(random), "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
}

TEST(Base64Url, AppendKeepsWhatWasThere) {
    std::string out = "challenge=";
    const std::array<unsigned char, 1> one = {0x00};
    append_base64url(out, one);
    // Eight zero bits make two characters of value 0, put after the existing text.
    EXPECT_EQ(out, "challenge=AA");
}

TEST(Base64Url, EveryByteValueRoundsToTheAlphabet) {
    std::vector<unsigned char> all(256);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<unsigned char>(i);
    const std::string encoded = base64url_encode(all);
    // 256 bytes are 85 full groups and one byte over: 340 + 2 = 342 characters.
    EXPECT_EQ(encoded.size(), base64url_encoded_length(all.size()));
    EXPECT_EQ(encoded.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
}

}  // namespace
}  // namespace vanto::web
