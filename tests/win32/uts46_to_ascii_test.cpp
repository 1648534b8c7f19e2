// UTS #46 ToASCII through the system's IdnToAscii, with the URL Standard's
// settings (non-transitional, no STD3 rules unless strict).

#include <gtest/gtest.h>

#include "web/domain_to_ascii.h"

namespace vanto::web {
namespace {

TEST(Uts46ToAscii, MapsAndEncodesUnicodeLabels) {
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
    EXPECT_FALSE(uts46_to_ascii("a\xef\xbf\xbd" "b.com", false).ok());  // U+FFFD
    EXPECT_FALSE(uts46_to_ascii("\xe2\x80\xae" "ab.com", false).ok());  // U+202E, a bidi control
}

TEST(Uts46ToAscii, AppliesStd3RulesAndDnsLengthsOnlyWhenStrict) {
    EXPECT_TRUE(uts46_to_ascii("a_b.\xc3\xa9", false).ok());
    EXPECT_FALSE(uts46_to_ascii("a_b.\xc3\xa9", true).ok());
    EXPECT_FALSE(uts46_to_ascii("x..\xc3\xa9", true).ok());
}

}  // namespace
}  // namespace vanto::web
