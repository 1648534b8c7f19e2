// The JSON reader on any bytes. A value it accepts is written back as JSON
// and must read back as the same value; nesting never passes the bound.

#include <cmath>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "web/json.h"
#include "web/json_reader.h"
#include "web/url_utf8.h"

namespace {

using vanto::fuzz::require;
using vanto::web::JsonKind;
using vanto::web::JsonValue;

// Recurses once per nesting level and appends to the one string `out`, so `[1,{"a":2}]` is built
// left to right with no whitespace. Members go out in their stored order, which `same` relies on
// when it compares by position.
void write(std::string& out, const JsonValue& value) {
    switch (value.kind) {
    case JsonKind::null: out += "null"; return;
    case JsonKind::boolean: out += value.boolean ? "true" : "false"; return;
    case JsonKind::number: {
        char text[32];
        // Seventeen significant digits are enough for any finite double to read back exactly: 0.1
        // is written as 0.10000000000000001. The longest results, such as
        // -2.2250738585072014e-308, take 24 characters and fit the buffer. An infinity or NaN
        // would print as a word that is not JSON, so `check_strings` has to run first.
        std::snprintf(text, sizeof text, "%.17g", value.number);
        out += text;
        return;
    }
    case JsonKind::string: vanto::web::append_json_string_literal(out, value.text); return;
    case JsonKind::array:
        out += '[';
        for (std::size_t i = 0; i < value.items.size(); ++i) {
            if (i) out += ',';
            write(out, value.items[i]);
        }
        out += ']';
        return;
    case JsonKind::object:
        out += '{';
        for (std::size_t i = 0; i < value.members.size(); ++i) {
            if (i) out += ',';
            vanto::web::append_json_string_literal(out, value.members[i].name);
            out += ':';
            write(out, value.members[i].value);
        }
        out += '}';
        return;
    }
}

// Strict equality by position: the same members in another order count as different.
bool same(const JsonValue& a, const JsonValue& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case JsonKind::null: return true;
    case JsonKind::boolean: return a.boolean == b.boolean;
    // 0.0 == -0.0 holds, so the sign bit is compared too; otherwise a lost minus sign on zero
    // would go unnoticed.
    case JsonKind::number: return a.number == b.number && std::signbit(a.number) == std::signbit(b.number);
    case JsonKind::string: return a.text == b.text;
    case JsonKind::array:
        if (a.items.size() != b.items.size()) return false;
        for (std::size_t i = 0; i < a.items.size(); ++i)
            if (!same(a.items[i], b.items[i])) return false;
        return true;
    case JsonKind::object:
        if (a.members.size() != b.members.size()) return false;
        for (std::size_t i = 0; i < a.members.size(); ++i)
            if (a.members[i].name != b.members[i].name || !same(a.members[i].value, b.members[i].value)) return false;
        return true;
    }
    return false;
}

// Counts containers, not values: a scalar gives 0, `[]` gives 1 and `[[7]]` gives 2.
std::size_t depth(const JsonValue& value) {
    std::size_t deepest = 0;
    for (const auto& item : value.items) deepest = std::max(deepest, depth(item));
    for (const auto& member : value.members) deepest = std::max(deepest, depth(member.value));
    return (value.kind == JsonKind::array || value.kind == JsonKind::object) ? deepest + 1 : deepest;
}

// Tests `text` and `number` on every node whatever its kind, so the fields a kind does not use
// must hold valid values as well.
void check_strings(const JsonValue& value, std::string_view input) {
    require(vanto::web::is_valid_utf8(value.text), "strings are UTF-8", input);
    require(std::isfinite(value.number), "numbers are finite", input);
    for (const auto& item : value.items) check_strings(item, input);
    for (const auto& member : value.members) {
        require(vanto::web::is_valid_utf8(member.name), "member names are UTF-8", input);
        check_strings(member.value, input);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = vanto::fuzz::as_text(data, size);
    auto value = vanto::web::parse_json(input);
    if (!value) {
        require(!value.error().message.empty(), "a refusal names its fault", input);
        return 0;
    }
    require(depth(*value) <= vanto::web::kJsonMaxDepth, "nesting stays within the bound", input);
    check_strings(*value, input);
    // The results are dropped; these calls only let a crash inside the helpers show up.
    if (value->kind == JsonKind::number) {
        (void)vanto::web::json_as_int32(*value);
        (void)vanto::web::json_as_safe_integer(*value);
    }
    (void)vanto::web::find_member(*value, "options");

    std::string written;
    write(written, *value);
    auto again = vanto::web::parse_json(written);
    // From here the detail is the written text, since that is what the second parse was given.
    require(again.ok(), "a value written back reads again", written);
    require(same(*value, *again), "a value written back reads as the same value", written);
    return 0;
}
