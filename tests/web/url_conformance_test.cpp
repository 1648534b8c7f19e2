// The web-platform-tests URL data sets, run through the parser.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "web/domain_to_ascii.h"
#include "web/host_parser.h"
#include "web/url.h"

namespace vanto::web {
namespace {

nlohmann::json load_test_data(const std::string& name) {
    std::ifstream in(std::string(VANTO_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
}

// The URL API's getters, built from the record the way the standard's API
// section defines them.
std::string search_of(const Url& url) {
    const auto query = url.query();
    return query && !query->empty() ? "?" + std::string(*query) : "";
}

std::string hash_of(const Url& url) {
    const auto fragment = url.fragment();
    return fragment && !fragment->empty() ? "#" + std::string(*fragment) : "";
}

std::string port_of(const Url& url) { return url.port() ? std::to_string(*url.port()) : ""; }

std::string host_with_port_of(const Url& url) {
    std::string host(url.host());
    if (url.port()) host += ":" + port_of(url);
    return host;
}

// Every difference between the parsed URL and the expectation, one per line.
std::string differences(const nlohmann::json& expected, const Url& url) {
    std::string out;
    auto check = [&](const char* field, const std::string& actual) {
        if (!expected.contains(field)) return;
        const auto& want = expected[field].get_ref<const std::string&>();
        if (want != actual) out += std::string("  ") + field + ": got \"" + actual + "\", want \"" + want + "\"\n";
    };
    check("href", std::string(url.href()));
    check("protocol", std::string(url.scheme()) + ":");
    check("username", std::string(url.username()));
    check("password", std::string(url.password()));
    check("host", host_with_port_of(url));
    check("hostname", std::string(url.host()));
    check("port", port_of(url));
    check("pathname", std::string(url.path()));
    check("search", search_of(url));
    check("hash", hash_of(url));
    check("origin", url.origin());
    return out;
}

// Where Windows' IdnToAscii answers domain to ASCII instead of ICU (a Windows
// without System32's icu.dll, and Wine), IDNA follows IDNA2003 and the DNS
// rules rather than UTS #46. These inputs are known to come out differently
// there, each for the reason given. They count apart only while that library
// answers, and each must still differ then, so the list cannot outlive its
// reasons; with ICU they must meet the data like every other case.
struct IdnToAsciiDifference {
    std::string_view input;
    std::string_view reason;
};
#define VANTO_FIFTY_DIGITS "01234567890123456789012345678901234567890123456789"
#define VANTO_SIXTY_TWO "x01234567890123456789012345678901234567890123456789012345678901"
constexpr std::string_view kSharpS = "IDNA2003 maps \u00DF (sharp s) to \"ss\"";
constexpr std::string_view kJoiners = "IDNA2003 maps the joiners U+200C and U+200D to nothing";
constexpr std::string_view kBidi = "IdnToAscii makes no bidi check";
constexpr IdnToAsciiDifference idn_to_ascii_differences[] = {
    {"https://fa\u00DF.ExAmPlE/", kSharpS},
    {"fa\u00DF.de", kSharpS},
    {"-x.\u00DF", kSharpS},
    {"x-.\u00DF", kSharpS},
    {"x..\u00DF", kSharpS},
    {"xn--a.\u00DF", kSharpS},
    {"xn--zca.\u00DF", kSharpS},
    {"ab--c.\u00DF", kSharpS},
    {VANTO_SIXTY_TWO "x.\u00DF", kSharpS},
    {VANTO_FIFTY_DIGITS "." VANTO_FIFTY_DIGITS "." VANTO_FIFTY_DIGITS "." VANTO_FIFTY_DIGITS
     ".0123456789012345678901234567890123456789012345678.\u00DF",
     kSharpS},
    {"\u03B2\u03CC\u03BB\u03BF\u03C2.com", "IDNA2003 maps the final sigma to \u03C3"},
    {"\u0DC1\u0DCA\u200D\u0DBB\u0DD3", kJoiners},
    {"\u0DC1\u0DCA\u200D\u0DBB\u0DD3.com", kJoiners},
    {"\u0646\u0627\u0645\u0647\u200C\u0627\u06CC", kJoiners},
    {"\u0646\u0627\u0645\u0647\u200C\u0627\u06CC.com", kJoiners},
    {"\u064Aa", kBidi},
    {"look\u05BEout.net", kBidi},
    {"a\u2020--", "IdnToAscii refuses a label that ends in a hyphen"},
    {VANTO_SIXTY_TWO "\u2020", "IdnToAscii refuses a label longer than DNS allows (63 bytes)"},
};
#undef VANTO_SIXTY_TWO
#undef VANTO_FIFTY_DIGITS

class KnownDifferences {
public:
    // Whether a case that did not meet the data is one of the listed differences.
    bool excuses(std::string_view input) {
        if (uts46_library() == Uts46Library::icu) return false;
        for (std::size_t i = 0; i < std::size(idn_to_ascii_differences); ++i) {
            if (idn_to_ascii_differences[i].input != input) continue;
            met_[i] = true;
            return true;
        }
        return false;
    }

    // The listed inputs of `data` that met the data after all.
    void expect_each_met(std::string_view data, const nlohmann::json& cases) const {
        if (uts46_library() == Uts46Library::icu) return;
        for (std::size_t i = 0; i < std::size(idn_to_ascii_differences); ++i) {
            const auto& listed = idn_to_ascii_differences[i];
            const bool in_data = std::any_of(cases.begin(), cases.end(), [&](const nlohmann::json& test) {
                return test.is_object() && test["input"].get_ref<const std::string&>() == listed.input;
            });
            if (in_data) {
                EXPECT_TRUE(met_[i]) << data << ": \"" << listed.input << "\" is listed (" << listed.reason
                                     << ") but met the data";
            }
        }
    }

private:
    std::array<bool, std::size(idn_to_ascii_differences)> met_{};
};

TEST(UrlConformance, EveryUrlTestDataCase) {
    const nlohmann::json cases = load_test_data("urltestdata.json");
    ASSERT_TRUE(cases.is_array()) << "tests/data/urltestdata.json is missing or not JSON";

    KnownDifferences known;
    int passed = 0;
    int failed = 0;
    int differing = 0;
    for (const auto& test : cases) {
        if (!test.is_object()) continue;  // comment strings
        const auto& input = test["input"].get_ref<const std::string&>();

        std::optional<Result<Url>> base;
        if (test["base"].is_string()) base.emplace(parse_url(test["base"].get_ref<const std::string&>()));
        if (base && !base->ok()) {
            ++failed;
            ADD_FAILURE() << "base of \"" << input << "\" does not parse: " << base->error().message;
            continue;
        }
        const Result<Url> url = parse_url(input, base ? &base->value() : nullptr);

        std::string problem;
        if (test.value("failure", false)) {
            if (url) problem = "  parsed as \"" + std::string(url->href()) + "\", want failure\n";
        } else if (!url) {
            problem = "  failed (" + url.error().message + "), want \"" +
                      test["href"].get_ref<const std::string&>() + "\"\n";
        } else {
            problem = differences(test, *url);
        }

        if (problem.empty()) {
            ++passed;
        } else if (known.excuses(input)) {
            ++differing;
        } else {
            ++failed;
            ADD_FAILURE() << "input \"" << input << "\""
                          << (base ? " with base \"" + std::string(base->value().href()) + "\"" : "") << "\n"
                          << problem;
        }
    }
    std::printf("url conformance: %d passed, %d failed, %d listed as IdnToAscii's\n", passed, failed, differing);
    known.expect_each_met("urltestdata.json", cases);
    EXPECT_EQ(failed, 0);
    EXPECT_GT(passed, 0);
}

// Cases whose expectation comes from the IDNA mapping table of Unicode 15.1
// (UTS #46 revision 31), where these code points changed status. ICU 72, the
// Linux build's IDNA library, carries the Unicode 15.0 table; there each case
// has the older answer listed here (nullopt: the domain is refused). A case
// passes with either answer, and nothing else.
struct OlderTableAnswer {
    std::string_view input;
    std::optional<std::string_view> answer;
};
constexpr OlderTableAnswer older_idna_table_answers[] = {
    {"look\u180Eout.net", std::nullopt},   // MONGOLIAN VOWEL SEPARATOR: now ignored
    {"look\u206Bout.net", std::nullopt},   // ACTIVATE SYMMETRIC SWAPPING: now ignored
    {"\u04C0.com", std::nullopt},          // CYRILLIC LETTER PALOCHKA: now mapped to U+04CF
    {"\U0002F868.com", std::nullopt},      // CJK COMPATIBILITY IDEOGRAPH-2F868: now mapped to U+36FC
    {"\u2183.com", std::nullopt},          // ROMAN NUMERAL REVERSED ONE HUNDRED: now mapped to U+2184
    {"\u1E9E.com", "ss.com"},              // LATIN CAPITAL LETTER SHARP S: now mapped to U+00DF
    {"\u1E9E.foo.com", "ss.foo.com"},
};

const OlderTableAnswer* older_table_answer_for(std::string_view input) {
    for (const auto& entry : older_idna_table_answers) {
        if (entry.input == input) return &entry;
    }
    return nullptr;
}

TEST(UrlConformance, EveryToAsciiCaseThroughTheHostParser) {
    const nlohmann::json cases = load_test_data("toascii.json");
    ASSERT_TRUE(cases.is_array()) << "tests/data/toascii.json is missing or not JSON";

    KnownDifferences known;
    int passed = 0;
    int failed = 0;
    int older_table = 0;
    int differing = 0;
    for (const auto& test : cases) {
        if (!test.is_object()) continue;
        const auto& input = test["input"].get_ref<const std::string&>();
        const std::optional<std::string> expected =
            test["output"].is_null() ? std::nullopt : std::optional<std::string>(test["output"].get<std::string>());

        const Result<Host> host = parse_host(input, /*is_opaque=*/false);
        const std::optional<std::string> actual =
            host ? std::optional<std::string>(host->serialized) : std::nullopt;

        if (actual == expected) {
            ++passed;
            continue;
        }
        const OlderTableAnswer* older = older_table_answer_for(input);
        if (older != nullptr && actual == older->answer) {
            ++older_table;
            continue;
        }
        if (known.excuses(input)) {
            ++differing;
            continue;
        }
        ++failed;
        ADD_FAILURE() << "\"" << input << "\" gave " << (actual ? "\"" + *actual + "\"" : "failure") << ", want "
                      << (expected ? "\"" + *expected + "\"" : "failure");
    }
    std::printf("toascii conformance: %d passed, %d failed, %d answered by the older IDNA table, %d listed as "
                "IdnToAscii's\n",
                passed, failed, older_table, differing);
    known.expect_each_met("toascii.json", cases);
    EXPECT_EQ(failed, 0);
    EXPECT_GT(passed, 0);
}

}  // namespace
}  // namespace vanto::web
