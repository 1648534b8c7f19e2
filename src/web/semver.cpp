#include "web/semver.h"

#include <limits>
#include <tuple>

namespace vanto::web {
namespace {

enum class IdentifierKind { pre_release, build };

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_identifier_character(char c) noexcept {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

Error version_error(std::string_view what) { return make_error("invalid semantic version: " + std::string(what)); }

// <numeric identifier>: "0", or a positive digit followed by digits, and here
// also small enough for 64 bits.
// https://semver.org/#spec-item-2: "X, Y, and Z are non-negative integers,
// and MUST NOT contain leading zeroes."
Result<std::uint64_t> parse_numeric_identifier(std::string_view digits, std::string_view name) {
    // A core such as "1..2" has its two dots but an empty minor, which is caught here.
    if (digits.empty()) return version_error(std::string(name) + " is missing");
    for (const char c : digits) {
        if (!is_digit(c)) return version_error(std::string(name) + " is not a number");
    }
    // A lone "0" passes, while "00" and "01" do not.
    if (digits.size() > 1 && digits.front() == '0') {
        return version_error(std::string(name) + " has a leading zero");
    }
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests value * 10 + digit against the maximum without computing it, since the product
        // could wrap. With value 1844674407370955161, digit 5 gives exactly the 64-bit maximum and
        // passes; for digit 6 the limit drops to 1844674407370955160 and the text is refused.
        if (value > (kMax - digit) / 10) return version_error(std::string(name) + " is too large");
        value = value * 10 + digit;
    }
    return value;
}

// <pre-release> and <build>: dot-separated, non-empty identifiers of
// [0-9A-Za-z-]; an all-digit pre-release identifier is numeric and so may not
// start with a zero, while build identifiers may.
// https://semver.org/#spec-item-9 (pre-release) and
// https://semver.org/#spec-item-10 (build metadata): "a series of dot
// separated identifiers".
Result<void> check_identifiers(std::string_view text, IdentifierKind kind) {
    const std::string_view name = kind == IdentifierKind::pre_release ? "pre-release" : "build metadata";
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view identifier =
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Items 9 and 10: "Identifiers MUST NOT be empty."
        if (identifier.empty()) return version_error(std::string(name) + " has an empty identifier");
        bool all_digits = true;
        for (const char c : identifier) {
            // Items 9 and 10: "Identifiers MUST comprise only ASCII
            // alphanumerics and hyphens [0-9A-Za-z-]."
            if (!is_identifier_character(c)) {
                return version_error(std::string(name) + " has a character outside [0-9A-Za-z-]");
            }
            all_digits = all_digits && is_digit(c);
        }
        // Item 9 only: "Numeric identifiers MUST NOT include leading zeroes."
        if (kind == IdentifierKind::pre_release && all_digits && identifier.size() > 1 && identifier.front() == '0') {
            return version_error(std::string(name) + " has a numeric identifier with a leading zero");
        }
        if (dot == std::string_view::npos) return success();
        // After a trailing dot, start equals text.size(); substr accepts that and yields the empty
        // identifier refused above.
        start = dot + 1;
    }
}

// One pre-release identifier against another: both were checked by the parser.
std::strong_ordering identifier_precedence(std::string_view a, std::string_view b) noexcept {
    const auto numeric = [](std::string_view identifier) {
        for (const char c : identifier) {
            if (!is_digit(c)) return false;
        }
        return true;
    };
    const bool a_numeric = numeric(a);
    const bool b_numeric = numeric(b);
    if (a_numeric && b_numeric) {
        // Without leading zeros, the longer number is the larger.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;  // ASCII order
}

}  // namespace

// https://semver.org/#spec-item-11: precedence compares the core numerically,
// then the pre-release identifiers from left to right; no pre-release ranks higher.
std::strong_ordering precedence(const SemanticVersion& a, const SemanticVersion& b) noexcept {
    if (const auto core = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); core != 0) {
        return core;
    }
    if (a.pre_release.empty() || b.pre_release.empty()) {
        return a.pre_release.empty() <=> b.pre_release.empty();
    }
    std::string_view left = a.pre_release;
    std::string_view right = b.pre_release;
    while (true) {
        const std::size_t left_dot = left.find('.');
        const std::size_t right_dot = right.find('.');
        if (const auto order = identifier_precedence(left.substr(0, left_dot), right.substr(0, right_dot)); order != 0) {
            return order;
        }
        const bool left_more = left_dot != std::string_view::npos;
        const bool right_more = right_dot != std::string_view::npos;
        if (!left_more || !right_more) return left_more <=> right_more;
        left.remove_prefix(left_dot + 1);
        right.remove_prefix(right_dot + 1);
    }
}

// https://semver.org/#backusnaur-form-grammar-for-valid-semver-versions:
// <valid semver> ::= <version core>
//                  | <version core> "-" <pre-release>
//                  | <version core> "+" <build>
//                  | <version core> "-" <pre-release> "+" <build>
Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    // Build metadata is everything after the first '+'; the pre-release is
    // everything between the first '-' of the rest and that '+'. A '-' can
    // appear inside identifiers, but never inside the core.
    // https://semver.org/#spec-item-10: "appending a plus sign and a series of
    // dot separated identifiers immediately following the patch or
    // pre-release version."
    // https://semver.org/#spec-item-9: "appending a hyphen and a series of dot
    // separated identifiers immediately following the patch version."
    const std::size_t plus = text.find('+');
    // Without a '+', plus is npos and substr takes the whole text; the same holds for the hyphen
    // below. In "1.0.0+a-b" the '-' lies behind the '+' and so starts no pre-release. A second '+'
    // stays in the build part and fails its character check.
    const std::string_view before_build = text.substr(0, plus);
    const std::size_t hyphen = before_build.find('-');
    const std::string_view core = before_build.substr(0, hyphen);

    // https://semver.org/#spec-item-2: "A normal version number MUST take the
    // form X.Y.Z", <version core> ::= <major> "." <minor> "." <patch>.
    const std::size_t first_dot = core.find('.');
    const std::size_t second_dot =
        first_dot == std::string_view::npos ? std::string_view::npos : core.find('.', first_dot + 1);
    if (second_dot == std::string_view::npos || core.find('.', second_dot + 1) != std::string_view::npos) {
        return version_error("the core must be major.minor.patch");
    }

    SemanticVersion version;
    auto major = parse_numeric_identifier(core.substr(0, first_dot), "major");
    if (!major) return major.error();
    auto minor = parse_numeric_identifier(core.substr(first_dot + 1, second_dot - first_dot - 1), "minor");
    if (!minor) return minor.error();
    auto patch = parse_numeric_identifier(core.substr(second_dot + 1), "patch");
    if (!patch) return patch.error();
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;

    if (hyphen != std::string_view::npos) {
        const std::string_view pre_release = before_build.substr(hyphen + 1);
        // The hyphen's position, not the length of the text after it, decides that a pre-release
        // is present, so an empty one is an error.
        if (auto checked = check_identifiers(pre_release, IdentifierKind::pre_release); !checked) {
            return checked.error();
        }
        version.pre_release = std::string(pre_release);
    }
    if (plus != std::string_view::npos) {
        const std::string_view build = text.substr(plus + 1);
        if (auto checked = check_identifiers(build, IdentifierKind::build); !checked) return checked.error();
        version.build = std::string(build);
    }
    return version;
}

}  // namespace vanto::web
