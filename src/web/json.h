#pragma once

// The two pieces of JSON (RFC 8259) that the shell writes into page scripts:
// string literals and flat objects of string members. Both are written so that
// the value cannot leave its literal, whatever text it holds.

#include <span>
#include <string>
#include <string_view>

namespace vanto::web {

// Appends `text` as a JSON string literal, quotes included. Only what JSON
// requires is escaped: '"', '\\' and U+0000 to U+001F (the five with a short
// form as \b \t \n \f \r, the rest as \u00xx in lower case). Every other byte,
// '/' and non-ASCII included, is copied unchanged. The shell passes UTF-8
// text; bytes that are not UTF-8 are copied too, which makes the result
// invalid JSON but can never close the literal early.
void append_json_string_literal(std::string& out, std::string_view text);
std::string json_string_literal(std::string_view text);

struct JsonStringMember {
    std::string_view name;
    std::string_view value;
};

// A compact object, {"name":"value",...}: members in the order given, no
// whitespace, names and values written as string literals.
void append_json_object_of_strings(std::string& out, std::span<const JsonStringMember> members);
std::string json_object_of_strings(std::span<const JsonStringMember> members);

}  // namespace vanto::web
