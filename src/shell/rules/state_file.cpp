/*
 * Converts between the entries and the text of the state file, and builds the name of a write's
 * temporary. Reading is all or nothing: one bad line, a missing last line or trailing text yields
 * no entries. Writing skips entries the reader would reject and stays within the same limits, so
 * its output can be read back.
 */
#include "shell/rules/state_file.h"

#include <optional>

namespace vanto::shell {
namespace {

constexpr std::string_view kFirstLine = "vanto-state 1";
constexpr std::string_view kLastLine = "end";

// The next line of `text` from `position`, without its line feed; nothing
// when no line feed ends it.
std::optional<std::string_view> take_line(std::string_view text, std::size_t& position) {
    const std::size_t end = text.find('\n', position);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(position, end - position);
    position = end + 1;
    return line;
}

}  // namespace

bool is_state_name(std::string_view name) {
    if (name.empty() || name.size() > 256) return false;
    for (const char c : name) {
        // Bytes above ASCII fail either way: they are negative where char is signed and above '~'
        // where it is not.
        if (c <= ' ' || c > '~' || c == '=') return false;
    }
    return true;
}

bool is_state_value(std::string_view value) {
    // The explicit length 3 keeps the NUL in the set; without it the literal would end there.
    return value.size() <= 4096 && value.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

StateEntries parse_state_text(std::string_view text) {
    if (text.size() > kMaxStateFileBytes) return {};
    std::size_t position = 0;
    // A text without any line feed gives no line at all, which also compares unequal.
    if (take_line(text, position) != kFirstLine) return {};
    StateEntries entries;
    while (auto line = take_line(text, position)) {
        if (*line == kLastLine) {
            // Anything after the last line means the text is not ours.
            if (position != text.size()) return {};
            return entries;
        }
        // Only the first '=' separates, so a value may contain more: "a=b=c" is name "a" with
        // value "b=c".
        const std::size_t equals = line->find('=');
        if (equals == std::string_view::npos) return {};
        const std::string_view name = line->substr(0, equals);
        const std::string_view value = line->substr(equals + 1);
        if (!is_state_name(name) || !is_state_value(value) || entries.size() >= kMaxStateEntries) return {};
        entries.insert_or_assign(std::string(name), std::string(value));
    }
    return {};
}

std::string state_text(const StateEntries& entries) {
    std::string text(kFirstLine);
    text += '\n';
    std::size_t written = 0;
    for (const auto& [name, value] : entries) {
        if (!is_state_name(name) || !is_state_value(value) || written == kMaxStateEntries) continue;
        const std::size_t line = name.size() + value.size() + 2;
        // Room for the last line is held back, since a text without it reads as empty. Once an
        // entry does not fit, it and all later names are left out.
        if (text.size() + line + kLastLine.size() + 1 > kMaxStateFileBytes) break;
        text.append(name).append(1, '=').append(value).append(1, '\n');
        ++written;
    }
    text.append(kLastLine).append(1, '\n');
    return text;
}

NativePath state_temporary_of(const NativePath& file, std::uint64_t unique) {
    NativePath name = file;
    const auto append = [&name](std::string_view text) {
        for (const char c : text) name.push_back(static_cast<NativePath::value_type>(c));
    };
    append(".");
    constexpr std::string_view kDigits = "0123456789abcdef";
    // Highest digit first and always sixteen digits: 0x2a gives fourteen zeros and then "2a".
    for (int shift = 60; shift >= 0; shift -= 4) name.push_back(static_cast<NativePath::value_type>(kDigits[(unique >> shift) & 0xF]));
    append(".new");
    return name;
}

}  // namespace vanto::shell
