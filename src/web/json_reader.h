#pragma once

// A small JSON (RFC 8259) reader for the argument objects that pages send with
// their calls to the shell. The text comes from any page the window shows, so
// every input has a defined answer: a value, or an error that names the first
// fault. Nothing is thrown and nesting is bounded.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/result.h"

namespace vanto::web {

enum class JsonKind : std::uint8_t { null, boolean, number, string, array, object };

struct JsonMember;

struct JsonValue {
    JsonKind kind = JsonKind::null;
    bool boolean = false;
    double number = 0;
    std::string text;                 // a string's decoded UTF-8 text
    std::vector<JsonValue> items;     // an array's elements, in order
    std::vector<JsonMember> members;  // an object's members, in document order
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

// Deeper nesting than this is refused rather than followed.
inline constexpr std::size_t kJsonMaxDepth = 64;

// One JSON text: whitespace around a single value. Refused: bytes that are not
// UTF-8, raw control characters in strings, lone surrogates (escaped or not),
// numbers outside the grammar or beyond the range of a double, and anything
// after the value.
Result<JsonValue> parse_json(std::string_view text);

// The first member named `name` of an object; nothing for a missing member or
// a value that is not an object.
const JsonValue* find_member(const JsonValue& object, std::string_view name) noexcept;

// The number as an integer when it is one exactly and lies in the range.
std::optional<std::int32_t> json_as_int32(const JsonValue& value) noexcept;
std::optional<std::uint64_t> json_as_safe_integer(const JsonValue& value) noexcept;  // 0 to 2^53 - 1

}  // namespace vanto::web
