// UTS #46 ToASCII through System32's icu.dll or, without it, the system's
// IdnToAscii, with the URL Standard's settings (non-transitional, no STD3
// rules unless strict). The Windows stage runs these tests once as the
// system is, and once with stand-ins for icu.dll planted in System32 and
// beside this program (VANTO_PLANTED_ICU set); the stand-ins answer only the
// Planted tests.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/win32/uts46_to_ascii.h"
#include "web/domain_to_ascii.h"

namespace vanto::web {
namespace {

bool stand_ins_planted() { return std::getenv("VANTO_PLANTED_ICU") != nullptr; }

TEST(Uts46ToAscii, SaysWhichImplementationAnswers) {
    const auto engine = shell::win32::uts46_engine();
    std::printf("domain to ASCII answered by %s\n", shell::win32::uts46_engine_name(engine));
    if (stand_ins_planted()) {
        EXPECT_EQ(engine, shell::win32::Uts46Engine::system_icu);
    }
    // The engine is chosen once: every conversion goes to the one named.
    EXPECT_EQ(shell::win32::uts46_engine(), engine);
}

// The System32 stand-in's answers, with its options checked: the decoy beside
// this program answers ".by-beside" and must never be loaded.
TEST(Uts46ToAscii, PlantedIcuAnswersWithTheUrlStandardsOptions) {
    if (!stand_ins_planted()) GTEST_SKIP() << "no icu.dll stand-ins planted";
    struct Case {
        std::string domain;
        bool be_strict;
        bool ok;
        std::string ascii;
    };
    const std::string long_domain(300, 'a');  // more than the first buffer holds
    const Case cases[] = {
        {"fa\xc3\x9f.de", false, true, "fa\xc3\x9f.de.by-system32"},
        {"fa\xc3\x9f.de", true, true, "fa\xc3\x9f.de.by-system32"},
        {long_domain, false, true, long_domain + ".by-system32"},
        // Hyphen errors never count; DNS lengths only when strict; bidi always.
        {"hyphens.test", false, true, "hyphens.test.by-system32"},
        {"hyphens.test", true, true, "hyphens.test.by-system32"},
        {"empty..test", false, true, "empty..test.by-system32"},
        {"empty..test", true, false, ""},
        {"bidi.test", false, false, ""},
        {"bidi.test", true, false, ""},
    };
    for (const Case& c : cases) {
        auto ascii = uts46_to_ascii(c.domain, c.be_strict);
        EXPECT_EQ(ascii.ok(), c.ok) << c.domain << (c.be_strict ? " strict" : " lenient");
        if (ascii.ok() && c.ok) {
            EXPECT_EQ(*ascii, c.ascii);
        }
    }
    // Through domain to ASCII as well (strict: a lenient ASCII domain is only lower-cased there).
    auto host = domain_to_ascii("example.test", true);
    ASSERT_TRUE(host.ok());
    EXPECT_EQ(*host, "example.test.by-system32");
}

TEST(Uts46ToAscii, MapsAndEncodesUnicodeLabels) {
    if (stand_ins_planted()) GTEST_SKIP() << "the stand-in is not ICU";
    struct Case {
        const char* domain;
        const char* ascii;
    };
    const Case cases[] = {
        {"b\xc3\xbc" "cher.example", "xn--bcher-kva.example"},
        {"B\xc3\x9c" "CHER.Example", "xn--bcher-kva.example"},           // mapped to lower case
        {"\xe4\xbe\x8b\xe3\x81\x88.jp", "xn--r8jz45g.jp"},                // 例え.jp
        {"a\xe3\x80\x82" "b\xc3\xa9", "a.xn--b-bga"},                     // ideographic full stop separates labels
        {"example.com", "example.com"},
        // Lenient: empty labels and hyphens where DNS would not have them.
        {"x..\xc3\xa9", "x..xn--9ca"},
        {"-x.\xc3\xa9.", "-x.xn--9ca."},
        {"ab--c.\xc3\xa9", "ab--c.xn--9ca"},
    };
    for (const Case& c : cases) {
        auto ascii = uts46_to_ascii(c.domain, false);
        ASSERT_TRUE(ascii.ok()) << c.domain << ": " << ascii.error().message;
        EXPECT_EQ(*ascii, c.ascii) << c.domain;
    }
}

TEST(Uts46ToAscii, RefusesDisallowedCodePoints) {
    if (stand_ins_planted()) GTEST_SKIP() << "the stand-in is not ICU";
    EXPECT_FALSE(uts46_to_ascii("a\xef\xbf\xbd" "b.com", false).ok());  // U+FFFD
    EXPECT_FALSE(uts46_to_ascii("\xe2\x80\xae" "ab.com", false).ok());  // U+202E, a bidi control
}

TEST(Uts46ToAscii, AppliesStd3RulesAndDnsLengthsOnlyWhenStrict) {
    if (stand_ins_planted()) GTEST_SKIP() << "the stand-in is not ICU";
    EXPECT_TRUE(uts46_to_ascii("a_b.\xc3\xa9", false).ok());
    EXPECT_FALSE(uts46_to_ascii("a_b.\xc3\xa9", true).ok());
    EXPECT_FALSE(uts46_to_ascii("x..\xc3\xa9", true).ok());
}

}  // namespace
}  // namespace vanto::web
