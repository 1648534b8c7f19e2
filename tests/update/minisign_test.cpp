/*
 * Checks that a minisign signature file is accepted only for the exact message and trusted comment
 * it was made over, and only by a listed key. TestSigner makes the key and the signature file in
 * memory, and the helper verifies() parses the text and checks it against the message. Most tests
 * first have a good signature or build one, then alter one part and expect a refusal. The format
 * test stops at the parser, and the last test covers the public key line on its own.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_signer.h"

namespace vanto::update {
namespace {

using testing::bytes_of;
using testing::TestSigner;

constexpr std::string_view kMessage = "{\"version\":\"0.1.4\"}\n";

// False covers both a text that does not parse and a signature that does not match, so a test that
// must tell the two apart calls parse_minisign_signature itself.
bool verifies(std::string_view message, std::string_view signature_text, std::span<const MinisignPublicKey> keys) {
    const auto signature = parse_minisign_signature(signature_text);
    return signature && minisign_verifies(bytes_of(message), *signature, keys);
}

TEST(Minisign, AcceptsEitherFormByAnyListedKey) {
    const TestSigner old_key(1, 0x11);
    const TestSigner new_key(2, 0x22);
    // The order matters below: subspan(1) drops the first entry, old_key, and leaves new_key.
    const std::vector<MinisignPublicKey> both{old_key.public_key(), new_key.public_key()};
    for (const bool prehashed : {true, false}) {
        EXPECT_TRUE(verifies(kMessage, old_key.sign(kMessage, prehashed), both)) << prehashed;
        EXPECT_TRUE(verifies(kMessage, new_key.sign(kMessage, prehashed), both)) << prehashed;
        // A key left off the list is no longer trusted, whatever it signs.
        EXPECT_FALSE(verifies(kMessage, old_key.sign(kMessage, prehashed), std::span(both).subspan(1))) << prehashed;
    }
    // Windows line breaks and no final break are the same file.
    std::string crlf;
    for (const char c : old_key.sign(kMessage)) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    EXPECT_TRUE(verifies(kMessage, crlf, both));
    std::string unterminated = old_key.sign(kMessage);
    // sign() ends its text with a line break, so this removes just that and leaves the last base64
    // line whole.
    unterminated.pop_back();
    EXPECT_TRUE(verifies(kMessage, unterminated, both));
}

TEST(Minisign, RefusesEveryChangedByte) {
    const TestSigner signer(3, 0x33);
    const std::vector<MinisignPublicKey> keys{signer.public_key()};
    const std::string signature = signer.sign(kMessage);
    ASSERT_TRUE(verifies(kMessage, signature, keys));
    // Every byte of the message and of the signature file, each changed alone.
    for (std::size_t i = 0; i < kMessage.size(); ++i) {
        std::string changed(kMessage);
        // Flipping the lowest bit gives a different byte whatever it was: '{' (0x7B) becomes 'z'
        // (0x7A).
        changed[i] ^= 0x01;
        EXPECT_FALSE(verifies(changed, signature, keys)) << "message byte " << i;
    }
    // The untrusted comment's text is what its name says: anyone may change it.
    const std::size_t comment_begin = std::string_view("untrusted comment: ").size();
    // The free text runs from byte 19, after the prefix, up to the first line break. The break
    // itself is outside it: changed to 0x0B, it would join the first two lines.
    const std::size_t comment_end = signature.find('\n');
    for (std::size_t i = 0; i < signature.size(); ++i) {
        std::string changed = signature;
        changed[i] ^= 0x01;
        const bool in_comment = i >= comment_begin && i < comment_end;
        EXPECT_EQ(verifies(kMessage, changed, keys), in_comment) << "signature byte " << i;
    }
    // A message cut short or with more after it.
    EXPECT_FALSE(verifies(kMessage.substr(0, kMessage.size() - 1), signature, keys));
    EXPECT_FALSE(verifies(std::string(kMessage) + " ", signature, keys));
}

TEST(Minisign, TrustedCommentIsBound) {
    const TestSigner signer(4, 0x44);
    const std::vector<MinisignPublicKey> keys{signer.public_key()};
    std::string signature = signer.sign(kMessage, true, "file:stable.json");
    const std::size_t at = signature.find("file:stable.json");
    // Both texts are 16 bytes long, so no other part of the file moves. The message and its own
    // signature still match, which leaves the second signature, over the trusted comment, to
    // refuse this.
    signature.replace(at, 16, "file:other.json!");
    EXPECT_FALSE(verifies(kMessage, signature, keys));
}

TEST(Minisign, RefusesWhatIsNotASignatureFile) {
    const TestSigner signer(5, 0x55);
    const std::string good = signer.sign(kMessage);
    const std::size_t second_line = good.find('\n') + 1;
    const std::size_t third_line = good.find('\n', second_line) + 1;
    // Each entry breaks one rule of the four-line layout. In the algorithm case the base64 line
    // starts with "RU" for "ED"; with "Q" in place of "R" it decodes to "AD".
    const std::string cases[] = {
        "",
        "untrusted comment: x\n",
        good.substr(second_line),                                           // no first line
        "untrusted: x\n" + good.substr(second_line),                        // not its prefix
        good.substr(0, third_line) + "comment: x\n" + good.substr(good.find('\n', third_line) + 1),
        good + "more\n",                                                    // a fifth line
        good.substr(0, second_line) + "Q" + good.substr(second_line + 1),   // algorithm "A?", not "Ed" or "ED"
        std::string(kMaxSignatureFileBytes + 1, 'a'),
    };
    for (const auto& text : cases) EXPECT_FALSE(parse_minisign_signature(text)) << text;
    // The unchanged text must parse, or the refusals above would prove nothing.
    EXPECT_TRUE(parse_minisign_signature(good));
}

TEST(Minisign, PublicKeysRoundTripAndOthersAreRefused) {
    const TestSigner signer(6, 0x66);
    const auto key = parse_minisign_public_key(signer.public_key_line());
    ASSERT_TRUE(key);
    EXPECT_EQ(key->key, signer.public_key().key);
    EXPECT_EQ(key->key_id, signer.public_key().key_id);
    const std::string line = signer.public_key_line();
    // A key line is 42 bytes, which is 56 base64 characters without padding, so one character
    // less, one more or an added "=" breaks the encoding. "RU" in place of "RW" keeps the encoding
    // whole and turns the tag "Ed" into "ED".
    for (const std::string& text : {std::string(), line.substr(1), line + "A", line + "=", "RU" + line.substr(2) /* "ED" */,
                                    " " + line}) {
        EXPECT_FALSE(parse_minisign_public_key(text)) << text;
    }
}

}  // namespace
}  // namespace vanto::update
