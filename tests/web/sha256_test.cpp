/*
 * Compares SHA-256 digests, written as lower-case hex, with known answers. The messages are chosen
 * by length as much as by content, because padding depends on where a message ends within a
 * 64-byte block. The last test joins the hash to the base64url encoder, as PKCE does.
 */
#include "web/sha256.h"

#include "web/base64url.h"

#include <gtest/gtest.h>

#include <string>

namespace vanto::web {
namespace {

std::string hex(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps the shift from extending a sign bit: 0xE3 gives index 14, then 3, so
    // "e3".
    for (unsigned char byte : digest) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
    return out;
}

TEST(Sha256, NistVectors) {
    EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(hex(sha256(std::string(1'000'000, 'a'))),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Padding needs at least 9 bytes, one marker and eight of length. 55 + 9 = 64 fills one block, 56
// spills into a second; 119 + 9 = 128 and 120 do the same one block later.
TEST(Sha256, PaddingAroundBlockBoundaries) {
    // Lengths where the length field just fits, just does not fit, and fills
    // whole blocks; expected digests from an independent implementation.
    const struct {
        std::size_t length;
        std::string_view expected;
    } cases[] = {
        {55, "16fa57a0a3423a715d594516339f36189d6b5f93754a9714fef202616a9fabfe"},
        {56, "c37b44e5f1b18554b36966f4f8e08bfbf3164c4b6c10374d12d89850892073c5"},
        {63, "bbba992d2c85af960fb2987a1fd05e0aa82a3db3c740dd8982a9e273b75e36a3"},
        {64, "66bd4633ed6f71c4ecfa4763bf7ba1c8ec7612de9aa6c0578a7b675207c71e0b"},
        {119, "a3ed307b730fa77c07531300c6e4a282330011d4d4caf6bb7b63ae05950f4b66"},
        {120, "8e3b15d9fea7472655aa069620b7f8c2e55ee1499f763200a7515fe826e99d20"},
    };
    for (const auto& c : cases) {
        std::string message(c.length, '\0');
        // Neighbouring bytes differ (1, 8, 15, ...), so misplaced bytes change the digest.
        for (std::size_t i = 0; i < c.length; ++i) message[i] = static_cast<char>((i * 7 + 1) & 0xFF);
        EXPECT_EQ(hex(sha256(message)), c.expected) << "length " << c.length;
    }
}

// The verifier is hashed as its ASCII text, not decoded first. The 32-byte digest encodes to 43
// characters without '=' padding.
TEST(Sha256, Rfc7636S256KnownAnswer) {
    const std::string_view verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
    const Sha256Digest digest = sha256(verifier);
    EXPECT_EQ(base64url_encode(digest), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

}  // namespace
}  // namespace vanto::web
