/*
 * Builds a key pair from one repeated seed byte and writes public key lines and four-line
 * signature files with it, using libsodium. The constructor fills the public and secret halves
 * together, and the signing and key-line methods only read them, so one signer can serve a whole
 * test. The same seed and id bytes give the same key in every run.
 */
#pragma once

// A throw-away minisign key made from a fixed seed, and signature files made
// with it in minisign's format, for tests that need a signer without the
// minisign tool.

#include <sodium.h>

#include <array>
#include <string>
#include <string_view>

#include "update/minisign.h"

namespace vanto::update::testing {

class TestSigner {
public:
    explicit TestSigner(unsigned char seed_byte, unsigned char id_byte) {
        // sodium_init returns 1 when the library is already set up, so making several signers is
        // fine; only a negative result is a failure.
        if (::sodium_init() < 0) std::abort();
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
        seed.fill(seed_byte);
        ::crypto_sign_seed_keypair(public_key_.key.data(), secret_.data(), seed.data());
        // The id is chosen apart from the key, so a test decides for itself whether two signers
        // share one.
        public_key_.key_id.fill(id_byte);
    }

    const MinisignPublicKey& public_key() const { return public_key_; }

    // The key's line as minisign.pub holds it.
    std::string public_key_line() const {
        // The tag, the 8-byte id and the 32-byte key make 42 bytes, or 56 base64 characters with
        // no padding.
        std::string bytes = "Ed";
        bytes.append(reinterpret_cast<const char*>(public_key_.key_id.data()), 8);
        bytes.append(reinterpret_cast<const char*>(public_key_.key.data()), 32);
        return base64(bytes);
    }

    // A signature file of `message`; `prehashed` as minisign signs by default.
    std::string sign(std::string_view message, bool prehashed = true,
                     std::string_view trusted_comment = "timestamp:1767225600\tfile:stable.json") const {
        // Declared outside the branch below because signed_bytes may point into it until the
        // signature is made.
        std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
        std::string_view signed_bytes = message;
        if (prehashed) {
            ::crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(message.data()),
                                 message.size(), nullptr, 0);
            signed_bytes = std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size());
        }
        std::array<unsigned char, 64> signature{};
        ::crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(signed_bytes.data()),
                               signed_bytes.size(), secret_.data());
        // The tag tells the verifier which form was signed: "ED" for the 64-byte digest, "Ed" for
        // the message itself. With the id and signature the line holds 74 bytes, or 100 base64
        // characters.
        std::string line = prehashed ? "ED" : "Ed";
        line.append(reinterpret_cast<const char*>(public_key_.key_id.data()), 8);
        line.append(reinterpret_cast<const char*>(signature.data()), 64);

        // The second signature covers the first one's 64 raw bytes and then the comment's text,
        // without the "trusted comment: " prefix or the line break.
        std::string global_message(reinterpret_cast<const char*>(signature.data()), 64);
        global_message += trusted_comment;
        std::array<unsigned char, 64> global{};
        ::crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                               global_message.size(), secret_.data());
        return "untrusted comment: signature from a test key\n" + base64(line) + "\ntrusted comment: " +
               std::string(trusted_comment) + "\n" +
               base64(std::string_view(reinterpret_cast<const char*>(global.data()), 64)) + "\n";
    }

private:
    static std::string base64(std::string_view bytes) {
        // The length macro counts the closing NUL that sodium_bin2base64 writes, so the buffer is
        // one longer than the text.
        std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        ::sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                            bytes.size(), sodium_base64_VARIANT_ORIGINAL);
        text.pop_back();  // its NUL
        return text;
    }

    MinisignPublicKey public_key_;
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_{};
};

// The span only points at the text, which must outlive it.
inline std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

}  // namespace vanto::update::testing
