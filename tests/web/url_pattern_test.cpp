#include "web/url_pattern.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace vanto::web {
namespace {

using Component = UrlPatternComponent;

// The message prefix is what tells syntax outside the subset from a plainly invalid pattern.
// run_case depends on it to count a case as outside instead of failed.
bool is_unsupported(const Error& error) { return error.message.starts_with(kUrlPatternUnsupported); }

std::string_view pattern_text(const UrlPattern& pattern, Component component) {
    return url_pattern_component(pattern, component).pattern_string;
}

// A URL that does not parse is recorded as a test failure here; otherwise its false result would
// look like a correct "no match" in the cases that expect one.
bool matches(const UrlPattern& pattern, std::string_view url_text) {
    const auto url = parse_url(url_text);
    EXPECT_TRUE(url.ok()) << url_text;
    return url.ok() && url_pattern_matches(pattern, *url);
}

// Omitted user information, search and hash become "*", but an omitted port after a given host
// becomes the empty string. That is why the next test refuses port 8443 yet accepts any user
// information.
TEST(UrlPattern, ServiceOriginPatternFillsTheOmittedComponents) {
    const auto pattern = compile_url_pattern("https://vanto.app/*");
    ASSERT_TRUE(pattern.ok()) << pattern.error().message;
    const struct {
        Component component;
        std::string_view expected;
    } components[] = {
        {Component::protocol, "https"}, {Component::username, "*"}, {Component::password, "*"},
        {Component::hostname, "vanto.app"}, {Component::port, ""},  {Component::pathname, "/*"},
        {Component::search, "*"},        {Component::hash, "*"},
    };
    for (const auto& c : components) {
        EXPECT_EQ(pattern_text(*pattern, c.component), c.expected) << static_cast<int>(c.component);
    }
}

// The refused URLs show that the host is compared as a whole: extra text before it, after it or as
// a longer last label must not match.
TEST(UrlPattern, ServiceOriginPatternMatchesOnlyTheServicesHttpsPages) {
    const auto pattern = compile_url_pattern("https://vanto.app/*");
    ASSERT_TRUE(pattern.ok()) << pattern.error().message;
    const struct {
        std::string_view url;
        bool expected;
    } cases[] = {
        {"https://vanto.app/app", true},
        {"https://vanto.app", true},
        {"https://vanto.app/auth/desktop/start?challenge=x#top", true},
        {"https://VANTO.App/app", true},          // the URL parser lower-cases the host
        {"https://vanto.app:443/app", true},      // the default port is no port
        {"https://user:pw@vanto.app/app", true},  // omitted user information is a wildcard
        {"http://vanto.app/app", false},
        {"https://vanto.app:8443/app", false},
        {"https://evil.vanto.app/app", false},
        {"https://vanto.app.evil.example/app", false},
        {"https://vanto.apps/app", false},
        {"wss://vanto.app/app", false},
        {"file:///vanto.app/app", false},
    };
    for (const auto& c : cases) EXPECT_EQ(matches(*pattern, c.url), c.expected) << c.url;
}

// The path is /a/1/b/2/bxc/bc. The first wildcard takes as much as it can, "1/b/2/bxc", leaving
// "/b", an empty second group and "c". A shortest match would give "1" and "/2/bxc/b" instead, so
// the expected groups settle which of the two valid splits is reported.
TEST(UrlPattern, WildcardsCaptureLikeGreedyGroups) {
    const auto pattern = compile_url_pattern("https://*.example.com/a/*/b*c");
    ASSERT_TRUE(pattern.ok()) << pattern.error().message;
    const auto url = parse_url("https://x.y.example.com/a/1/b/2/bxc/bc");
    ASSERT_TRUE(url.ok());
    const auto result = url_pattern_exec(*pattern, *url);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->components[static_cast<std::size_t>(Component::hostname)].groups,
              (std::vector<std::string>{"x.y"}));
    EXPECT_EQ(result->components[static_cast<std::size_t>(Component::pathname)].groups,
              (std::vector<std::string>{"1/b/2/bxc", ""}));
}

TEST(UrlPattern, SyntaxOutsideTheSubsetIsRefusedAsUnsupported) {
    const std::string_view cases[] = {
        "https://vanto.app/:id",           // named group
        "https://vanto.app/(\\d+)",        // regular expression
        "https://vanto.app/{foo}?",        // group braces and modifier
        "https://vanto.app/*?",            // optional wildcard
        "https://vanto.app/*+",            // repeated wildcard
        "https://vanto.app/**",            // '*' as a modifier of '*'
        "http{s}?://vanto.app/*",
        "https://:user@vanto.app/",
        "https://vanto.app/:\xc3\xa9",     // non-ASCII group name
    };
    for (const std::string_view text : cases) {
        const auto pattern = compile_url_pattern(text);
        ASSERT_FALSE(pattern.ok()) << text;
        EXPECT_TRUE(is_unsupported(pattern.error())) << text << ": " << pattern.error().message;
    }
}

// These must carry the invalid prefix, not the unsupported one. The line between them can be thin:
// '+' after '*' is a modifier outside the subset, while '+' after the plain letter in "a+" has
// nothing to modify.
TEST(UrlPattern, InvalidPatternsAreErrors) {
    const std::string_view cases[] = {
        "/app/*",                      // no scheme and no base URL
        "https://exa mple.com/*",      // a space in the host
        "https://vanto.app:99999/*",   // port out of range
        "https://vanto.app/a+",        // a stray modifier
        "https://vanto.app/\\",        // a trailing escape
        "https://vanto.app/(",         // '(' that opens nothing
        "1https://vanto.app/",         // not a scheme
    };
    for (const std::string_view text : cases) {
        const auto pattern = compile_url_pattern(text);
        ASSERT_FALSE(pattern.ok()) << text;
        EXPECT_FALSE(is_unsupported(pattern.error())) << text << ": " << pattern.error().message;
        EXPECT_TRUE(pattern.error().message.starts_with(kUrlPatternInvalid)) << pattern.error().message;
    }
}

TEST(UrlPattern, HostileInputGetsAnAnswer) {
    // A wildcard before a fixed run that never occurs, then many that do:
    // naive backtracking would try every split of the path between them,
    // while right-to-left placement scans the path once.
    std::string many = "https://vanto.app/*b";
    for (int i = 0; i < 10000; ++i) many += "*a";
    const auto stars = compile_url_pattern(many);
    ASSERT_TRUE(stars.ok()) << stars.error().message;
    // The path holds no 'b', so the match must fail, and must do so without trying the splits
    // among 10000 wildcards and 200000 letters. The second URL puts a 'b' first: the leading
    // wildcard is then empty and the remaining runs all find an 'a'.
    const auto url = parse_url("https://vanto.app/" + std::string(200000, 'a'));
    ASSERT_TRUE(url.ok());
    EXPECT_FALSE(url_pattern_matches(*stars, *url));
    const auto with_b = parse_url("https://vanto.app/b" + std::string(200000, 'a'));
    ASSERT_TRUE(with_b.ok());
    EXPECT_TRUE(url_pattern_matches(*stars, *with_b));

    // Either answer is accepted for these; a refusal just has to give a message. The first view
    // states its length of 20 so that the NUL and the '*' after it are included.
    const std::string_view bytes[] = {
        std::string_view("https://vanto.app/\0*", 20),
        "https://vanto.app/\xff\xfe*",
        "\xc3",
        "",
        ":",
        "(((((",
        "https://[::1/*",
    };
    for (const std::string_view text : bytes) {
        const auto pattern = compile_url_pattern(text);
        if (!pattern.ok()) {
            EXPECT_FALSE(pattern.error().message.empty());
        }
    }
}

TEST(UrlPattern, RandomPatternTextEitherCompilesOrSaysWhy) {
    // The explicit length keeps the last four characters, NUL and three non-ASCII bytes; without
    // it the view would end before the NUL, at 26.
    static constexpr std::string_view kAlphabet("*?+:(){}[]\\/#@.%!$_aZ09 -\t\x00\xff\xc3\xa9", 30);
    const auto page = parse_url("https://vanto.app/a/b?c#d");
    ASSERT_TRUE(page.ok());
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 3000; ++round) {
        // Half the rounds start with a scheme and host separator, so that random text also reaches
        // the parsing of later components instead of failing at the scheme.
        std::string text = round % 2 == 0 ? "https://" : "";
        for (int n = length(random); n > 0; --n) text += kAlphabet[pick(random)];
        const auto pattern = compile_url_pattern(text);
        if (pattern.ok()) {
            // exec and matches are separate entry points and must agree on whether the page
            // matches.
            ASSERT_TRUE(url_pattern_exec(*pattern, *page).has_value() == url_pattern_matches(*pattern, *page)) << text;
        } else {
            ASSERT_TRUE(pattern.error().message.starts_with(kUrlPatternUnsupported) ||
                        pattern.error().message.starts_with(kUrlPatternInvalid))
                << text << ": " << pattern.error().message;
        }
    }
}

// --- Web-platform-tests conformance data -----------------------------------

// nlohmann/json refuses lone UTF-16 surrogates, which a few cases hold on
// purpose; our inputs are UTF-8 and cannot carry them. Such escapes become
// U+FFFF, a noncharacter the data does not use otherwise, and cases holding
// it are counted outside the subset.
std::string without_lone_surrogates(std::string text) {
    const auto hex_at = [&](std::size_t i) -> int {
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
        return std::stoi(text.substr(i + 2, 4), nullptr, 16);
    };
    for (std::size_t i = 0; i + 6 <= text.size(); ++i) {
        if (text[i] == '\\' && text[i + 1] == '\\') {
            ++i;
            continue;
        }
        const int unit = text[i + 1] == 'u' ? hex_at(i) : -1;
        if (unit < 0xD800 || unit > 0xDFFF) continue;
        const int next = hex_at(i + 6);
        if (unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            i += 11;
            continue;
        }
        // The replacement is also six characters long, so offsets stay valid. Only this unit is
        // replaced; the escape after it is judged on its own turn, so a lone high unit before a
        // proper pair does not damage the pair.
        text.replace(i, 6, "\\uFFFF");
        i += 5;
    }
    return text;
}

std::optional<Component> component_named(const std::string& name) {
    static const std::map<std::string, Component> kNames = {
        {"protocol", Component::protocol}, {"username", Component::username}, {"password", Component::password},
        {"hostname", Component::hostname}, {"port", Component::port},         {"pathname", Component::pathname},
        {"search", Component::search},     {"hash", Component::hash},
    };
    const auto found = kNames.find(name);
    if (found == kNames.end()) return std::nullopt;
    return found->second;
}

// A dictionary of components and baseURL; anything else (ignoreCase) is not ours.
std::optional<UrlPatternInit> init_from(const nlohmann::json& object) {
    UrlPatternInit init;
    for (const auto& [key, value] : object.items()) {
        // One unusable entry rejects the whole dictionary. Dropping just that key would compile a
        // different pattern and compare it with the wrong expectation.
        if (!value.is_string()) return std::nullopt;
        if (key == "baseURL") {
            init.base_url = value.get<std::string>();
        } else if (const auto component = component_named(key)) {
            init.components[static_cast<std::size_t>(*component)] = value.get<std::string>();
        } else {
            return std::nullopt;
        }
    }
    return init;
}

// An outside case counts neither for nor against the result. The minimum number of passes at the
// end of the conformance test keeps this outcome from absorbing the suite unnoticed.
enum class Outcome { passed, failed, outside };

struct CaseReport {
    Outcome outcome;
    std::string why;
};

// The two layers mean different things: an empty optional says the form of the pattern cannot be
// expressed here, while a Result holding an error says the compiler refused it. The size is tested
// before an element is read, since indexing a const JSON array past its end is undefined.
std::optional<Result<UrlPattern>> compile_case(const nlohmann::json& pattern) {
    if (pattern.empty()) return compile_url_pattern(UrlPatternInit{});
    if (pattern.size() == 1 && pattern[0].is_string()) return compile_url_pattern(pattern[0].get<std::string>());
    if (pattern.size() == 2 && pattern[0].is_string() && pattern[1].is_string()) {
        return compile_url_pattern(pattern[0].get<std::string>(), pattern[1].get<std::string>());
    }
    if (pattern.size() == 1 && pattern[0].is_object()) {
        const auto init = init_from(pattern[0]);
        if (!init) return std::nullopt;
        return compile_url_pattern(*init);
    }
    return std::nullopt;  // options, or a dictionary with a separate base URL
}

// nullopt: the input form is not ours; otherwise the exec result.
std::optional<std::optional<UrlPatternResult>> exec_case(const UrlPattern& pattern, const nlohmann::json& inputs) {
    if (inputs.empty()) return url_pattern_exec(pattern, UrlPatternInit{});
    if (inputs[0].is_object()) {
        if (inputs.size() != 1) return std::nullopt;
        const auto init = init_from(inputs[0]);
        if (!init) return std::nullopt;
        return url_pattern_exec(pattern, *init);
    }
    if (!inputs[0].is_string() || inputs.size() > 2) return std::nullopt;
    std::optional<Url> base;
    if (inputs.size() == 2) {
        auto parsed_base = parse_url(inputs[1].get<std::string>());
        // This is a filled outer optional around an empty result, meaning "no match". Returning
        // std::nullopt would empty the outer one and turn the case into an unsupported input form.
        // An input URL that does not parse is treated the same way below.
        if (!parsed_base) return std::optional<UrlPatternResult>();
        base = std::move(*parsed_base);
    }
    const auto url = parse_url(inputs[0].get<std::string>(), base ? &*base : nullptr);
    if (!url) return std::optional<UrlPatternResult>();
    return url_pattern_exec(pattern, *url);
}

CaseReport run_case(const nlohmann::json& test) {
    // dump() writes non-ASCII characters as UTF-8, so the U+FFFF put in by without_lone_surrogates
    // shows up as these three bytes wherever it stands in the case.
    if (test.dump().find("\xEF\xBF\xBF") != std::string::npos) return {Outcome::outside, "lone surrogate"};
    const auto compiled = compile_case(test["pattern"]);
    if (!compiled) return {Outcome::outside, "pattern form"};
    // A missing key gives JSON null, which is neither "error" nor an object, so the comparisons
    // with the expected pattern are then skipped.
    const nlohmann::json expected_obj = test.value("expected_obj", nlohmann::json());
    if (!compiled->ok()) {
        // This comes before the check for an expected error. A pattern refused merely for being
        // outside the subset would otherwise pass as if its real error had been found.
        if (is_unsupported(compiled->error())) return {Outcome::outside, compiled->error().message};
        if (expected_obj == "error") return {Outcome::passed, ""};
        return {Outcome::failed, "refused: " + compiled->error().message};
    }
    const UrlPattern& pattern = compiled->value();
    if (expected_obj == "error") return {Outcome::failed, "compiled, expected an error"};
    if (expected_obj.is_object()) {
        for (const auto& [name, value] : expected_obj.items()) {
            const auto component = component_named(name);
            if (component && pattern_text(pattern, *component) != value.get<std::string>()) {
                return {Outcome::failed, name + " is '" + std::string(pattern_text(pattern, *component)) + "'"};
            }
        }
    }
    // Without this key the default is an empty array and nothing is checked. The names listed must
    // have an empty pattern, which differs from the "*" of an omitted component.
    for (const auto& name : test.value("exactly_empty_components", nlohmann::json::array())) {
        const auto component = component_named(name.get<std::string>());
        if (component && !pattern_text(pattern, *component).empty()) {
            return {Outcome::failed, name.get<std::string>() + " is not empty"};
        }
    }
    if (!test.contains("inputs")) return {Outcome::passed, ""};
    const auto& expected_match = test["expected_match"];
    if (expected_match.is_string()) return {Outcome::outside, "input that throws"};
    const auto executed = exec_case(pattern, test["inputs"]);
    if (!executed) return {Outcome::outside, "input form"};
    // Null in the data means the input must not match. Here executed is known to be filled, so
    // has_value() asks about the inner optional, the match itself.
    if (expected_match.is_null()) {
        return executed->has_value() ? CaseReport{Outcome::failed, "matched, expected no match"}
                                     : CaseReport{Outcome::passed, ""};
    }
    if (!executed->has_value()) return {Outcome::failed, "no match"};
    for (const auto& [name, expected] : expected_match.items()) {
        const auto component = component_named(name);
        if (!component) continue;
        const UrlPatternComponentResult& actual = (*executed)->components[static_cast<std::size_t>(*component)];
        if (actual.input != expected["input"].get<std::string>()) {
            return {Outcome::failed, name + " input is '" + actual.input + "'"};
        }
        // The data keys groups by name, and wildcards are numbered from "0". The groups
        // {"1/b/2/bxc", ""} become {"0": "1/b/2/bxc", "1": ""}, so both a wrong value and a wrong
        // number of groups make the objects unequal.
        std::map<std::string, std::string> groups;
        for (std::size_t i = 0; i < actual.groups.size(); ++i) groups[std::to_string(i)] = actual.groups[i];
        if (nlohmann::json(groups) != expected["groups"]) return {Outcome::failed, name + " groups differ"};
    }
    return {Outcome::passed, ""};
}

TEST(UrlPatternConformance, CasesWithinTheSubsetPass) {
    std::ifstream file(VANTO_TEST_DATA_DIR "/urlpatterntestdata.json");
    ASSERT_TRUE(file) << "missing urlpatterntestdata.json";
    std::stringstream text;
    text << file.rdbuf();
    const auto cases = nlohmann::json::parse(without_lone_surrogates(text.str()), nullptr, false);
    ASSERT_TRUE(cases.is_array());

    // Which cases are outside is not the code's to decide: each is pinned with its reason.
    std::map<std::size_t, std::string> pinned_outside;
    std::ifstream pinned(VANTO_TEST_DATA_DIR "/urlpattern_outside.tsv");
    ASSERT_TRUE(pinned) << "missing urlpattern_outside.tsv";
    for (std::string line; std::getline(pinned, line);) {
        if (line.empty() || line[0] == '#') continue;
        const auto first_tab = line.find('\t');
        const auto second_tab = line.find('\t', first_tab + 1);
        ASSERT_NE(second_tab, std::string::npos) << line;
        pinned_outside[std::stoul(line.substr(0, first_tab))] = line.substr(first_tab + 1, second_tab - first_tab - 1);
    }

    int passed = 0, failed = 0, outside = 0;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& test = cases[index];
        const CaseReport report = run_case(test);
        const auto pin = pinned_outside.find(index);
        if (report.outcome == Outcome::outside) {
            ++outside;
            if (pin == pinned_outside.end()) {
                ADD_FAILURE() << "case " << index << " is newly outside the subset (" << report.why
                              << "): " << test.dump();
            } else {
                EXPECT_EQ(report.why, pin->second) << "case " << index << ": " << test.dump();
            }
            continue;
        }
        if (pin != pinned_outside.end()) {
            ADD_FAILURE() << "case " << index << " is pinned outside the subset (" << pin->second
                          << ") but was put: update urlpattern_outside.tsv";
        }
        if (report.outcome == Outcome::passed) {
            ++passed;
        } else {
            ++failed;
            ADD_FAILURE() << test.dump() << "\n  " << report.why;
        }
    }
    std::cout << "urlpattern conformance: " << passed << " passed, " << failed << " failed, " << outside
              << " outside the subset\n";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(static_cast<std::size_t>(outside), pinned_outside.size());
    // The subset must keep covering a real share of the suite.
    EXPECT_GE(passed, 150);
}

}  // namespace
}  // namespace vanto::web
