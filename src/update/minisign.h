#pragma once

// Detached signatures in minisign's documented format
// (https://jedisct1.github.io/minisign/): Ed25519 (RFC 8032) over the file,
// or over its BLAKE2b-512 digest ("prehashed", minisign's default), plus a
// second signature that binds the trusted comment to the first.
//
// A public key is the base64 of "Ed", an 8-byte key id and the 32-byte key.
// A signature file is four lines:
//   untrusted comment: <text>
//   base64("Ed" or "ED", key id, 64-byte signature)
//   trusted comment: <text>
//   base64(64-byte signature over the signature above and the trusted comment)

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vanto::update {

using MinisignKeyId = std::array<unsigned char, 8>;

struct MinisignPublicKey {
    MinisignKeyId key_id{};
    std::array<unsigned char, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;
    MinisignKeyId key_id{};
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;
    std::array<unsigned char, 64> global_signature{};
};

// A signature file is a few hundred bytes; a larger one is not a signature.
inline constexpr std::size_t kMaxSignatureFileBytes = 4096;

// The key's base64 line (the second line of a minisign.pub file, or the text
// `minisign -P` takes); nothing for any other text.
std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_line);

// Lines end in "\n" or "\r\n"; the last line break is optional. Nothing for
// any text that is not such a file.
std::optional<MinisignSignature> parse_minisign_signature(std::string_view text);

// Whether `signature` is a valid signature of exactly `message`, and its
// trusted comment's, by the one key of `keys` whose id it names.
bool minisign_verifies(std::span<const unsigned char> message, const MinisignSignature& signature,
                       std::span<const MinisignPublicKey> keys);

}  // namespace vanto::update
