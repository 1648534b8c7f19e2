#include "web/sha256.h"

#include <cstddef>
#include <cstdint>

// SHA-256 of FIPS 180-4, Secure Hash Standard (August 2015),
// https://nvlpubs.nist.gov/nistpubs/FIPS/NIST.FIPS.180-4.pdf, on a whole
// message in memory: the preprocessing of section 6.2.1 (padding, 5.1.1;
// parsing, 5.2.1; the initial hash value, 5.3.3) around the computation of
// section 6.2.2.

namespace vanto::web {
namespace {

// Section 5.2.1: the message and its padding are parsed into N 512-bit blocks.
constexpr std::size_t kBlockSize = 64;

// FIPS 180-4 section 4.2.2: the first 32 bits of the fractional parts of the
// cube roots of the first 64 primes.
constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Section 5.3.3: the initial hash value.
constexpr std::array<std::uint32_t, 8> kInitialHash = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// Section 3.2, operation 4: ROTR^n(x) = (x >> n) ∨ (x << w − n), with w = 32.
constexpr std::uint32_t rotate_right(std::uint32_t x, int n) noexcept { return (x >> n) | (x << (32 - n)); }
// Section 4.1.2, the six logical functions of SHA-224 and SHA-256:
// (4.2) Ch(x, y, z) = (x ∧ y) ⊕ (¬x ∧ z)
constexpr std::uint32_t choose(std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept { return (x & y) ^ (~x & z); }
// (4.3) Maj(x, y, z) = (x ∧ y) ⊕ (x ∧ z) ⊕ (y ∧ z)
constexpr std::uint32_t majority(std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept {
    return (x & y) ^ (x & z) ^ (y & z);
}
// (4.4) Σ0(x) = ROTR^2(x) ⊕ ROTR^13(x) ⊕ ROTR^22(x)
constexpr std::uint32_t big_sigma0(std::uint32_t x) noexcept { return rotate_right(x, 2) ^ rotate_right(x, 13) ^ rotate_right(x, 22); }
// (4.5) Σ1(x) = ROTR^6(x) ⊕ ROTR^11(x) ⊕ ROTR^25(x)
constexpr std::uint32_t big_sigma1(std::uint32_t x) noexcept { return rotate_right(x, 6) ^ rotate_right(x, 11) ^ rotate_right(x, 25); }
// (4.6) σ0(x) = ROTR^7(x) ⊕ ROTR^18(x) ⊕ SHR^3(x)
constexpr std::uint32_t small_sigma0(std::uint32_t x) noexcept { return rotate_right(x, 7) ^ rotate_right(x, 18) ^ (x >> 3); }
// (4.7) σ1(x) = ROTR^17(x) ⊕ ROTR^19(x) ⊕ SHR^10(x)
constexpr std::uint32_t small_sigma1(std::uint32_t x) noexcept { return rotate_right(x, 17) ^ rotate_right(x, 19) ^ (x >> 10); }

// Section 3.1, item 3: words are big-endian, the most significant byte first.
std::uint32_t load_big_endian(const unsigned char* p) noexcept {
    // The bytes are widened before shifting: left as int, a first byte of 0x80 or more shifted by
    // 24 would not fit the signed type.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Section 6.2.2: one 512-bit block M(i) into the running hash H(i−1).
void compress_block(std::array<std::uint32_t, 8>& hash, const unsigned char* block) noexcept {
    // 1. Prepare the message schedule {Wt}: Wt = Mt(i) for 0 ≤ t ≤ 15, and
    //    Wt = σ1(Wt−2) + Wt−7 + σ0(Wt−15) + Wt−16 for 16 ≤ t ≤ 63.
    std::array<std::uint32_t, 64> schedule;
    for (std::size_t t = 0; t < 16; ++t) schedule[t] = load_big_endian(block + 4 * t);
    // Each new word depends on words 2, 7, 15 and 16 places back, so the schedule must be filled
    // in rising order after the first 16. Sums here and in the rounds wrap modulo 2^32, as the
    // algorithm requires.
    for (std::size_t t = 16; t < 64; ++t) {
        schedule[t] = small_sigma1(schedule[t - 2]) + schedule[t - 7] + small_sigma0(schedule[t - 15]) +
                      schedule[t - 16];
    }
    // 2. Initialize the eight working variables, a, b, c, d, e, f, g and h,
    //    with the (i−1)st hash value.
    std::uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3];
    std::uint32_t e = hash[4], f = hash[5], g = hash[6], h = hash[7];
    // 3. For t = 0 to 63: T1 = h + Σ1(e) + Ch(e, f, g) + Kt + Wt;
    //    T2 = Σ0(a) + Maj(a, b, c); h = g; g = f; f = e; e = d + T1; d = c;
    //    c = b; b = a; a = T1 + T2. (All addition modulo 2^32.)
    for (std::size_t t = 0; t < 64; ++t) {
        const std::uint32_t t1 = h + big_sigma1(e) + choose(e, f, g) + kRoundConstants[t] + schedule[t];
        const std::uint32_t t2 = big_sigma0(a) + majority(a, b, c);
        // The variables move down one place from h to b, so each must be read before it is
        // overwritten; t1 and t2 are taken first because they need the old values.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // 4. Compute the ith intermediate hash value H(i): each word of H(i−1)
    //    plus its working variable.
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
    hash[5] += f;
    hash[6] += g;
    hash[7] += h;
}

}  // namespace

Sha256Digest sha256(std::span<const unsigned char> message) noexcept {
    // Section 6.2.1, step 1: set the initial hash value, H(0), as specified in
    // section 5.3.3.
    std::array<std::uint32_t, 8> hash = kInitialHash;
    // Section 6.2.2: each message block, M(1), M(2), ..., M(N), is processed
    // in order; the blocks before the padding come straight from the message.
    const std::size_t whole_blocks = message.size() / kBlockSize;
    // For an empty message the loop doesn't run, so data() may be null; the padding block alone is
    // hashed.
    for (std::size_t i = 0; i < whole_blocks; ++i) compress_block(hash, message.data() + i * kBlockSize);

    // Section 5.1.1: append the bit "1" to the end of the message, followed
    // by k zero bits, where k is the smallest, non-negative solution to
    // l + 1 + k ≡ 448 mod 512; then append the 64-bit block that is equal to
    // the number l expressed using a binary representation. The tail takes
    // one block or two.
    std::array<unsigned char, 2 * kBlockSize> tail{};
    const std::size_t rest = message.size() - whole_blocks * kBlockSize;
    for (std::size_t i = 0; i < rest; ++i) tail[i] = message[whole_blocks * kBlockSize + i];
    // rest is at most 63, so the marker always fits. The zeros after it come from the buffer's
    // initialisation.
    tail[rest] = 0x80;
    // Marker and length need 9 bytes: a rest of 55 fills one block exactly, while 56 needs a
    // second.
    const std::size_t tail_size = rest + 1 + 8 <= kBlockSize ? kBlockSize : 2 * kBlockSize;
    const std::uint64_t bit_length = static_cast<std::uint64_t>(message.size()) * 8;
    for (std::size_t i = 0; i < 8; ++i) {
        // Runs from the last byte backwards, lowest bits first, which makes the number big-endian
        // at the end of the last block used.
        tail[tail_size - 1 - i] = static_cast<unsigned char>(bit_length >> (8 * i));
    }
    for (std::size_t offset = 0; offset < tail_size; offset += kBlockSize) compress_block(hash, tail.data() + offset);

    // Section 6.2.2: the resulting 256-bit message digest of the message, M,
    // is H0(N) ‖ H1(N) ‖ ... ‖ H7(N), each word big-endian.
    Sha256Digest digest;
    for (std::size_t i = 0; i < 8; ++i) {
        digest[4 * i] = static_cast<unsigned char>(hash[i] >> 24);
        digest[4 * i + 1] = static_cast<unsigned char>(hash[i] >> 16);
        digest[4 * i + 2] = static_cast<unsigned char>(hash[i] >> 8);
        digest[4 * i + 3] = static_cast<unsigned char>(hash[i]);
    }
    return digest;
}

Sha256Digest sha256(std::string_view message) noexcept {
    return sha256(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(message.data()),
                                                 message.size()));
}

}  // namespace vanto::web
