// What the web-platform-tests data cannot show: the record's accessors where
// the URL API's getters blur them (null against empty), copies, the shared
// percent-decoder, and inputs no page should be able to crash the parser with.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "web/domain_to_ascii.h"
#include "web/percent_encoding.h"
#include "web/url.h"

namespace vanto::web {
namespace {

using namespace std::string_view_literals;

struct AccessorCase {
    std::string_view input;
    std::string_view scheme;
    bool has_host;
    std::string_view host;
    std::optional<std::uint16_t> port;
    std::string_view path;
    bool has_opaque_path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

TEST(Url, AccessorsKeepNullApartFromEmpty) {
    const AccessorCase cases[] = {
        // The shell's own links: the scheme is lowered, a non-special host keeps its case.
        {"VANTO://auth?code=abc", "vanto", true, "auth", {}, "", false, "code=abc", {}},
        {"vanto://AUTH/x?", "vanto", true, "AUTH", {}, "/x", false, "", {}},
        {"vanto:auth?code=abc", "vanto", false, "", {}, "auth", true, "code=abc", {}},
        {"vanto:/auth", "vanto", false, "", {}, "/auth", false, {}, {}},
        {"vanto:///auth", "vanto", true, "", {}, "/auth", false, {}, {}},
        // A special host is lowered and its default port dropped; another port stays.
        {"HTTPS://Vanto.APP:443/App?#", "https", true, "vanto.app", {}, "/App", false, "", ""},
        {"https://vanto.app:8443/auth/google/start/", "https", true, "vanto.app", 8443,
         "/auth/google/start/", false, {}, {}},
        {"https://vanto.app.", "https", true, "vanto.app.", {}, "/", false, {}, {}},
        {"http://[::1]:80/#x", "http", true, "[::1]", {}, "/", false, {}, "x"},
        {"mailto:someone@example.com", "mailto", false, "", {}, "someone@example.com", true, {}, {}},
        {"about:blank", "about", false, "", {}, "blank", true, {}, {}},
        {"file:///C:/dir/../x", "file", true, "", {}, "/C:/x", false, {}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.input);
        const auto url = parse_url(test.input);
        ASSERT_TRUE(url.ok()) << url.error().message;
        EXPECT_EQ(url->scheme(), test.scheme);
        EXPECT_EQ(url->has_host(), test.has_host);
        EXPECT_EQ(url->host(), test.host);
        EXPECT_EQ(url->port(), test.port);
        EXPECT_EQ(url->path(), test.path);
        EXPECT_EQ(url->has_opaque_path(), test.has_opaque_path);
        EXPECT_EQ(url->query(), test.query);
        EXPECT_EQ(url->fragment(), test.fragment);
    }
}

TEST(Url, UserinfoIsKeptApartFromTheHost) {
    const auto url = parse_url("https://user:pa%3Ass@vanto.app/app");
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->username(), "user");
    EXPECT_EQ(url->password(), "pa%3Ass");
    EXPECT_EQ(url->host(), "vanto.app");
    EXPECT_EQ(url->origin(), "https://vanto.app");

    const auto evil = parse_url("https://vanto.app@evil.example/");
    ASSERT_TRUE(evil.ok());
    EXPECT_EQ(evil->username(), "vanto.app");
    EXPECT_EQ(evil->host(), "evil.example");
}

TEST(Url, OriginOfTheShellsSchemes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"https://vanto.app:8443/x", "https://vanto.app:8443"},
        {"wss://vanto.app:443/socket", "wss://vanto.app"},
        {"vanto://auth?code=1", "null"},
        {"file:///C:/x", "null"},
        {"data:text/html,hi", "null"},
        {"blob:https://vanto.app/0b5e7d6c", "https://vanto.app"},
        {"blob:vanto://auth/x", "null"},
    };
    for (const auto& [input, origin] : cases) {
        const auto url = parse_url(input);
        ASSERT_TRUE(url.ok()) << input;
        EXPECT_EQ(url->origin(), origin) << input;
    }
}

TEST(Url, CopiesOwnTheirTextAndServeAsBase) {
    std::optional<Url> copy;
    {
        const auto original = parse_url("https://vanto.app/auth/google/start?next=%2Fapp#top");
        ASSERT_TRUE(original.ok());
        copy = *original;
    }
    EXPECT_EQ(copy->href(), "https://vanto.app/auth/google/start?next=%2Fapp#top");
    EXPECT_EQ(copy->path(), "/auth/google/start");
    EXPECT_EQ(copy->query(), "next=%2Fapp");

    const auto relative = parse_url("../desktop/exchange", &*copy);
    ASSERT_TRUE(relative.ok());
    EXPECT_EQ(relative->href(), "https://vanto.app/auth/desktop/exchange");
}

TEST(PercentDecode, DecodesOnlyCompleteEscapes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"%2Fapp%2fx", "/app/x"},
        {"a+b", "a+b"},  // '+' is the form parser's business, not this one's
        {"%", "%"},
        {"%4", "%4"},
        {"%zz%4g", "%zz%4g"},
        {"%%41", "%A"},
        {"%00%FF", "\0\xFF"sv},
        {"", ""},
    };
    for (const auto& [input, decoded] : cases) EXPECT_EQ(percent_decode(input), decoded) << input;
}

TEST(PercentEncode, EncodesExactlyTheSetsBytes) {
    EXPECT_EQ(percent_encode("a b\"#<>?`{}^", PercentEncodeSet::path), "a%20b%22%23%3C%3E%3F%60%7B%7D%5E");
    EXPECT_EQ(percent_encode("/:;=@[\\]|", PercentEncodeSet::userinfo), "%2F%3A%3B%3D%40%5B%5C%5D%7C");
    EXPECT_EQ(percent_encode("'", PercentEncodeSet::query), "'");
    EXPECT_EQ(percent_encode("'", PercentEncodeSet::special_query), "%27");
    EXPECT_EQ(percent_encode("$%&+,!'()~ ", PercentEncodeSet::form_urlencoded), "%24%25%26%2B%2C%21%27%28%29%7E%20");
    EXPECT_EQ(percent_encode("\x7F\xC3\xA9", PercentEncodeSet::c0_control), "%7F%C3%A9");
    for (unsigned byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const std::string text(1, c);
        EXPECT_EQ(percent_decode(percent_encode(text, PercentEncodeSet::form_urlencoded)), text) << byte;
    }
}

// Every URL the parser accepts serialises to printable ASCII, reads back to
// itself, and its accessors cut the href into the pieces it is made of.
void expect_well_formed(const Url& url) {
    for (char c : url.href()) {
        ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << static_cast<int>(static_cast<unsigned char>(c))
                                           << " in " << url.href();
    }
    const auto again = parse_url(url.href());
    ASSERT_TRUE(again.ok()) << url.href();
    EXPECT_EQ(again->href(), url.href());

    std::string rebuilt = std::string(url.scheme()) + ":";
    if (url.has_host()) {
        rebuilt += "//";
        rebuilt += url.username();
        if (!url.password().empty()) rebuilt += ":" + std::string(url.password());
        if (!url.username().empty() || !url.password().empty()) rebuilt += "@";
        rebuilt += url.host();
        if (url.port()) rebuilt += ":" + std::to_string(*url.port());
    } else if (!url.has_opaque_path() && url.path().starts_with("//")) {
        rebuilt += "/.";
    }
    rebuilt += url.path();
    if (url.query()) rebuilt += "?" + std::string(*url.query());
    if (url.fragment()) rebuilt += "#" + std::string(*url.fragment());
    EXPECT_EQ(rebuilt, url.href());
}

TEST(UrlBadInput, EmbeddedNulsAreEscapedOrRefused) {
    const auto in_path = parse_url("https://vanto.app/a\0b?c\0d#e\0f"sv);
    ASSERT_TRUE(in_path.ok());
    EXPECT_EQ(in_path->href(), "https://vanto.app/a%00b?c%00d#e%00f");

    EXPECT_FALSE(parse_url("https://vanto.app\0.evil.example/"sv).ok());
    EXPECT_FALSE(parse_url("vanto://au\0th/"sv).ok());
    EXPECT_FALSE(parse_url("\0"sv).ok());
}

TEST(UrlBadInput, InvalidUtf8BecomesReplacementCharacters) {
    const auto path = parse_url("https://vanto.app/\xFF\xC3(\xE2\x82");
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(path->path(), "/%EF%BF%BD%EF%BF%BD(%EF%BF%BD");

    const auto scheme_only = parse_url("vanto:\xC0\xAF");
    ASSERT_TRUE(scheme_only.ok());
    EXPECT_EQ(scheme_only->path(), "%EF%BF%BD%EF%BF%BD");

    // U+FFFD is not allowed in a domain, so a host with a bad byte is refused.
    EXPECT_FALSE(parse_url("https://vanto\xFF.app/").ok());
    EXPECT_FALSE(parse_url("https://%FF.app/").ok());
}

TEST(UrlBadInput, MegabyteInputsGiveAValueOrAnError) {
    constexpr std::size_t mebibyte = std::size_t{1} << 20;

    const auto long_path = parse_url("https://vanto.app/" + std::string(mebibyte, 'a'));
    ASSERT_TRUE(long_path.ok());
    EXPECT_EQ(long_path->path().size(), mebibyte + 1);

    std::string climbing = "https://vanto.app/a/b";
    while (climbing.size() < mebibyte) climbing += "/..";
    const auto climbed = parse_url(climbing);
    ASSERT_TRUE(climbed.ok());
    EXPECT_EQ(climbed->path(), "/");

    const auto escaped = parse_url("https://vanto.app/?" + std::string(mebibyte, '"'));
    ASSERT_TRUE(escaped.ok());
    EXPECT_EQ(escaped->query()->size(), 3 * mebibyte);

    const auto long_host = parse_url("https://" + std::string(mebibyte, 'a') + ".app/");
    ASSERT_TRUE(long_host.ok());
    EXPECT_EQ(long_host->host().size(), mebibyte + 4);

    // A long non-ASCII label still gets its Punycode form; the IDNA library
    // may refuse one of a mebibyte, but it may not answer anything else.
    // Windows' IdnToAscii (where it answers instead of ICU) holds every label
    // to DNS's 63 bytes and refuses this one.
    std::string label;
    for (int i = 0; i < 1000; ++i) label += "\xC3\xA9";  // é
    const auto long_label = parse_url("https://" + label + "/");
    if (uts46_library() == Uts46Library::windows_idn_to_ascii) {
        EXPECT_FALSE(long_label.ok());
    } else {
        ASSERT_TRUE(long_label.ok());
        EXPECT_TRUE(long_label->host().starts_with("xn--"));
        EXPECT_EQ(long_label->host().size(), 1006u);
    }
    while (label.size() < mebibyte) label += label;
    const auto huge_label = parse_url("https://" + label + "/");
    if (huge_label) {
        EXPECT_TRUE(huge_label->host().starts_with("xn--"));
        expect_well_formed(*huge_label);
    }

    EXPECT_FALSE(parse_url("https://" + std::string(mebibyte, '9') + "/").ok());
    EXPECT_FALSE(parse_url("http://[" + std::string(mebibyte, ':') + "]/").ok());
    EXPECT_FALSE(parse_url("https://vanto.app:" + std::string(mebibyte, '1') + "/").ok());
    EXPECT_TRUE(parse_url("https://vanto.app:" + std::string(mebibyte, '0') + "443/").ok());

    // Without a scheme and a base there is nothing to resolve against; with a
    // base each byte becomes an escaped U+FFFD.
    const std::string bad_bytes(mebibyte, '\xFF');
    EXPECT_FALSE(parse_url(bad_bytes).ok());
    const Url base = *parse_url("https://vanto.app/");
    const auto resolved = parse_url(bad_bytes, &base);
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(resolved->path().size(), 1 + 9 * mebibyte);
}

TEST(UrlBadInput, RandomInputsKeepTheRecordConsistent) {
    // Pieces that steer the parser into its less travelled states, mixed with
    // arbitrary bytes.
    const std::vector<std::string_view> pieces = {
        "https:", "http:", "file:", "vanto:", "sc:", "blob:", "//", "/", "\\", "..", ".", "%2e", "%2E%2e",
        "?", "#", "@", ":", "[", "]", "::1", "1.2.3.4", "0x7f", "C:", "c|", "localhost", "xn--zca",
        "\xC3\xA9", "\xE2\x80\x8D", "\xFF", " ", "\t", "\n", "%", "%41", "%zz", "vanto.app", "a", "9", "80",
        "\0"sv, "\x7F", "'", "\"", "<", "^", "|", "{"};
    const Url base = *parse_url("https://user:pw@vanto.app:8443/auth/google/start?next=/app#x");
    const Url file_base = *parse_url("file:///C:/dir/file");

    std::mt19937 random(20240611);
    for (int round = 0; round < 20000; ++round) {
        std::string input;
        const int count = static_cast<int>(random() % 10);
        for (int i = 0; i < count; ++i) {
            if (random() % 5 == 0) {
                input.push_back(static_cast<char>(random() % 256));
            } else {
                input += pieces[random() % pieces.size()];
            }
        }
        SCOPED_TRACE(testing::PrintToString(input));
        const Url* bases[] = {nullptr, &base, &file_base};
        for (const Url* with : bases) {
            const auto url = parse_url(input, with);
            if (url) expect_well_formed(*url);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

}  // namespace
}  // namespace vanto::web
