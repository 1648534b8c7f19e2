/*
 * Turns the text of an update manifest into an UpdateManifest and converts between UTC time text
 * and seconds since 1970. The parser takes the JSON apart member by member, and the first member
 * that is missing, repeated, of the wrong kind or out of range ends it with an error. It judges
 * the manifest only by itself: whether this install should take the update depends on a signature,
 * a clock and a running version, which decide_update brings in. The functions share no state, so
 * they may be called in any order.
 */
#include "update/manifest.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <utility>

#include "web/json_reader.h"

namespace vanto::update {
namespace {

using web::JsonKind;
using web::JsonValue;

Error manifest_error(std::string_view what) { return make_error("not an update manifest: " + std::string(what)); }

// Reads `count` decimal digits from `at`. It does no bounds check, so the caller must have made
// sure that `at + count` lies within `text`; parse_utc_time does so by insisting on 20 characters
// first. Signs and spaces are refused, since only '0' to '9' pass.
std::optional<unsigned> digits(std::string_view text, std::size_t at, std::size_t count) {
    unsigned value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;  // upper case too: one spelling per digest
}

std::optional<web::Sha256Digest> parse_digest(std::string_view text) {
    web::Sha256Digest digest{};
    // The length must be settled before the loop, which reads two characters for each digest byte
    // without checking again.
    if (text.size() != digest.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = hex_digit(text[2 * i]);
        const int low = hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // The first digit of a pair is the high half: "a3" gives 10 * 16 + 3 = 163.
        digest[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return digest;
}

// The one member named `name`: nothing when it is missing, repeated or of
// another kind.
const JsonValue* only_member(const JsonValue& object, std::string_view name, JsonKind kind) {
    const JsonValue* found = nullptr;
    for (const auto& member : object.members) {
        if (member.name != name) continue;
        // A second member of the same name spoils the first, whatever its kind. The kind is
        // therefore compared only after the loop: a number "size" followed by a string "size"
        // counts as repeated, not as one good number.
        if (found) return nullptr;
        found = &member.value;
    }
    return found && found->kind == kind ? found : nullptr;
}

}  // namespace

std::optional<UnixSeconds> parse_utc_time(std::string_view text) {
    // 2027-01-04T12:00:00Z
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (*year < 1970 || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*year)), std::chrono::month(*month),
                                           std::chrono::day(*day)};
    // The calendar check catches what the digits alone allow, such as month 13 or 30 February.
    if (!date.ok()) return std::nullopt;
    const auto days = std::chrono::sys_days(date).time_since_epoch().count();
    // The day count is widened to 64 bits before the multiplication, as seconds for later years do
    // not fit in 32. 1970-01-02T00:00:01Z is day 1, so 1 * 86400 + 1 = 86401.
    return static_cast<UnixSeconds>(days) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

std::string utc_time_text(UnixSeconds seconds) {
    // Rounds down for times before 1970 too, where plain division would round towards zero. For -1
    // this gives (-1 - 86399) / 86400 = -1, which leaves 86399 seconds in the day:
    // 1969-12-31T23:59:59Z.
    const auto day_count = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(day_count))};
    const auto in_day = seconds - day_count * 86400;
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60), static_cast<int>(in_day % 60));
    return text.data();
}

Result<UpdateManifest> parse_update_manifest(std::string_view text) {
    // The limit is applied before the JSON parser sees the text, so the parser's work is bounded.
    if (text.size() > kMaxManifestBytes) return manifest_error("larger than 64 KiB");
    auto json = web::parse_json(text);
    if (!json) return manifest_error(json.error().message);
    if (json->kind != JsonKind::object) return manifest_error("not a JSON object");

    UpdateManifest manifest;
    const auto* version = only_member(*json, "version", JsonKind::string);
    if (!version) return manifest_error("no single version string");
    auto parsed_version = web::parse_semantic_version(version->text);
    if (!parsed_version) return manifest_error("version: " + parsed_version.error().message);
    // The text is kept beside the parsed form, so the version can be shown or stored just as the
    // manifest spells it.
    manifest.version_text = version->text;
    manifest.version = std::move(*parsed_version);

    const auto* sequence = only_member(*json, "sequence", JsonKind::number);
    const auto sequence_value = sequence ? web::json_as_safe_integer(*sequence) : std::nullopt;
    if (!sequence_value) return manifest_error("no single sequence, a whole number from 0 to 2^53 - 1");
    manifest.sequence = *sequence_value;

    // Both times follow the same rules, so each name is paired with the field its value is written
    // to.
    for (const auto& [name, time] : {std::pair{"released", &manifest.released}, std::pair{"expires", &manifest.expires}}) {
        const auto* member = only_member(*json, name, JsonKind::string);
        const auto parsed = member ? parse_utc_time(member->text) : std::nullopt;
        if (!parsed) return manifest_error(std::string("no single ") + name + " time");
        *time = parsed.value();
    }
    // Equal times are refused as well, so an accepted manifest has a period in which it is valid.
    if (manifest.expires <= manifest.released) return manifest_error("expires before it was released");

    const auto* url = only_member(*json, "url", JsonKind::string);
    if (!url) return manifest_error("no single url string");
    // Only the kind is checked here; scheme and host are left to is_allowed_download_url, which
    // knows the allowed hosts.
    manifest.url = url->text;

    const auto* size = only_member(*json, "size", JsonKind::number);
    const auto size_value = size ? web::json_as_safe_integer(*size) : std::nullopt;
    if (!size_value || *size_value == 0) return manifest_error("no single size, a positive whole number");
    manifest.size = *size_value;

    const auto* digest = only_member(*json, "sha256", JsonKind::string);
    const auto digest_value = digest ? parse_digest(digest->text) : std::nullopt;
    if (!digest_value) return manifest_error("no single sha256 of 64 lower-case hex digits");
    manifest.sha256 = *digest_value;

    const auto* minimum = only_member(*json, "minimum_version", JsonKind::string);
    if (!minimum) return manifest_error("no single minimum_version string");
    auto parsed_minimum = web::parse_semantic_version(minimum->text);
    if (!parsed_minimum) return manifest_error("minimum_version: " + parsed_minimum.error().message);
    manifest.minimum_version = std::move(*parsed_minimum);

    const auto* rollout = only_member(*json, "rollout", JsonKind::number);
    const auto rollout_value = rollout ? web::json_as_safe_integer(*rollout) : std::nullopt;
    // The range is checked on the 64-bit value, before the cast to 32 bits could cut it down to
    // something that looks valid. 0 is accepted and means that no install is included yet.
    if (!rollout_value || *rollout_value > 100) return manifest_error("no single rollout, a whole number from 0 to 100");
    manifest.rollout = static_cast<std::uint32_t>(*rollout_value);
    return manifest;
}

}  // namespace vanto::update
