/*
 * Reads minisign public keys and signature files and checks a message against them with libsodium.
 * Both parsers decode base64 to a fixed number of bytes and cut these at fixed offsets into
 * algorithm, key id and key or signature. The verifier then uses the key id to pick one accepted
 * key, and that key must confirm two signatures: the one over the message and the one over the
 * trusted comment. Parsing proves nothing about validity, so the trusted comment means something
 * only after minisign_verifies has returned true.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace vanto::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kLegacyAlgorithm = "Ed";
constexpr std::string_view kPrehashedAlgorithm = "ED";

// Exactly `size` bytes of standard base64 with its padding, or nothing.
template <std::size_t size>
std::optional<std::array<unsigned char, size>> decode_exactly(std::string_view text) {
    std::array<unsigned char, size> bytes{};
    std::size_t length = 0;
    const char* end = nullptr;
    // Because an end pointer is passed, libsodium stops at the first character it cannot use and
    // still reports success. Comparing `end` with the end of the text is what refuses trailing
    // characters, and comparing `length` refuses input that is too short.
    if (::sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                            sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != size || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return bytes;
}

// The next line of `text`, without its "\n" or "\r\n"; the last line may
// lack its break.
std::optional<std::string_view> take_line(std::string_view& text) {
    if (text.empty()) return std::nullopt;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a line break `end` is npos, and npos + 1 would wrap to 0 and remove nothing, so the
    // last line is taken off by its size.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool algorithm_is(const unsigned char* bytes, std::string_view name) {
    return bytes[0] == static_cast<unsigned char>(name[0]) && bytes[1] == static_cast<unsigned char>(name[1]);
}

}  // namespace

std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_line) {
    // 42 bytes: the algorithm at 0, the key id at 2 and the key at 10. The key's algorithm is "Ed"
    // even when its signatures are prehashed; only the signature carries "ED".
    const auto bytes = decode_exactly<2 + 8 + 32>(base64_line);
    if (!bytes || !algorithm_is(bytes->data(), kLegacyAlgorithm)) return std::nullopt;
    MinisignPublicKey key;
    std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
    std::copy_n(bytes->begin() + 10, 32, key.key.begin());
    return key;
}

std::optional<MinisignSignature> parse_minisign_signature(std::string_view text) {
    if (text.size() > kMaxSignatureFileBytes) return std::nullopt;
    const auto untrusted = take_line(text);
    const auto signature_line = take_line(text);
    const auto trusted = take_line(text);
    const auto global_line = take_line(text);
    // take_line gives nothing only once the text is used up, so a fourth line proves that the
    // three before it exist and may be dereferenced below. Text left over means a fifth line,
    // which is refused.
    if (!global_line || !text.empty()) return std::nullopt;
    if (!untrusted->starts_with(kUntrustedPrefix) || !trusted->starts_with(kTrustedPrefix)) return std::nullopt;

    const auto signature_bytes = decode_exactly<2 + 8 + 64>(*signature_line);
    const auto global = decode_exactly<64>(*global_line);
    if (!signature_bytes || !global) return std::nullopt;
    MinisignSignature signature;
    if (algorithm_is(signature_bytes->data(), kPrehashedAlgorithm)) {
        signature.prehashed = true;
    } else if (!algorithm_is(signature_bytes->data(), kLegacyAlgorithm)) {
        return std::nullopt;
    }
    std::copy_n(signature_bytes->begin() + 2, 8, signature.key_id.begin());
    std::copy_n(signature_bytes->begin() + 10, 64, signature.signature.begin());
    // The prefix is dropped because the global signature covers only the comment after it.
    signature.trusted_comment = std::string(trusted->substr(kTrustedPrefix.size()));
    signature.global_signature = *global;
    return signature;
}

bool minisign_verifies(std::span<const unsigned char> message, const MinisignSignature& signature,
                       std::span<const MinisignPublicKey> keys) {
    // A repeated call returns 1, which is no failure, so only negative values count.
    if (::sodium_init() < 0) return false;
    const auto key = std::find_if(keys.begin(), keys.end(),
                                  [&](const MinisignPublicKey& candidate) { return candidate.key_id == signature.key_id; });
    if (key == keys.end()) return false;

    // Declared outside the `if` because `signed_bytes` may point into it until the first
    // verification is done.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    std::span<const unsigned char> signed_bytes = message;
    if (signature.prehashed) {
        if (::crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0) != 0) {
            return false;
        }
        signed_bytes = digest;
    }
    if (::crypto_sign_verify_detached(signature.signature.data(), signed_bytes.data(), signed_bytes.size(),
                                      key->key.data()) != 0) {
        return false;
    }
    // The second signature covers the 64 bytes of the first followed by the comment. A trusted
    // comment moved over from another signature therefore fails here.
    std::vector<unsigned char> global_message(signature.signature.begin(), signature.signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    return ::crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                         global_message.size(), key->key.data()) == 0;
}

}  // namespace vanto::update
