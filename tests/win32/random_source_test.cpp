// The random source. Wine has no bcryptprimitives.dll; the test stage plants
// two stand-ins that fill with known bytes, one in System32 and one beside
// this program, and sets VANTO_PLANTED_PROCESS_PRNG, so that the lookup path
// can be seen.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "shell/win32/random_source.h"

namespace vanto::shell::win32 {
namespace {

bool stand_ins_planted() { return std::getenv("VANTO_PLANTED_PROCESS_PRNG") != nullptr; }

TEST(RandomSource, FillsEveryByteDifferentlyEachTime) {
    if (stand_ins_planted()) GTEST_SKIP() << "the planted ProcessPrng is not random";
    const RandomSource source;
    std::array<std::uint8_t, 32> first{};
    std::array<std::uint8_t, 32> second{};
    source.fill(first);
    source.fill(second);
    EXPECT_NE(first, second);
    // 32 zero bytes in a row from a working generator: odds of 2^-256.
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](std::uint8_t b) { return b != 0; }));

    std::array<std::uint8_t, 0> nothing{};
    source.fill(nothing);
}

// The System32 stand-in fills with 0x5A, the one beside the executable with
// 0xEE: only the first may be used.
TEST(RandomSource, TakesProcessPrngFromSystem32Only) {
    if (!stand_ins_planted()) GTEST_SKIP() << "no ProcessPrng stand-ins planted";
    const RandomSource source;
    ASSERT_TRUE(source.uses_process_prng());
    std::array<std::uint8_t, 32> bytes{};
    source.fill(bytes);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0x5A; }));
}

}  // namespace
}  // namespace vanto::shell::win32
