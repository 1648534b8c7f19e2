/*
 * Reads a computed CSS colour from left to right and gives the opaque colour it makes over white.
 * The small helpers each take one piece off the front of the same string_view, so their order in
 * shown_colour is the grammar. Any piece that is missing or out of range ends the parse with no
 * colour.
 */
#include "shell/rules/page_colour.h"

#include <charconv>
#include <cmath>

namespace vanto::shell {
namespace {

constexpr double kCanvas = 255;  // the engine's canvas, white, in each channel

void skip_spaces(std::string_view& text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
}

// Spaces before the character are dropped even when it does not match; callers give up on false,
// so that does no harm.
bool take(std::string_view& text, char expected) {
    skip_spaces(text);
    if (text.empty() || text.front() != expected) return false;
    text.remove_prefix(1);
    return true;
}

// A number as CSSOM writes one: digits, at most one point, no sign or exponent.
std::optional<double> take_number(std::string_view& text) {
    skip_spaces(text);
    std::size_t length = 0;
    bool point = false;
    // A second point ends the number: "1.2.3" gives 1.2 and leaves ".3", which then fails where a
    // comma or bracket is due.
    while (length < text.size() && ((text[length] >= '0' && text[length] <= '9') || (text[length] == '.' && !point))) {
        point = point || text[length] == '.';
        ++length;
    }
    if (length == 0) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + length, value);
    // The scan lets a lone "." through; from_chars rejects it here.
    if (error != std::errc() || end != text.data() + length) return std::nullopt;
    text.remove_prefix(length);
    return value;
}

}  // namespace

std::optional<Rgb> shown_colour(std::string_view computed) {
    const bool with_alpha = computed.starts_with("rgba(");
    if (!with_alpha && !computed.starts_with("rgb(")) return std::nullopt;
    // Drops "rgba(" or "rgb(", bracket included.
    computed.remove_prefix(with_alpha ? 5 : 4);
    double channels[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && !take(computed, ',')) return std::nullopt;
        const auto value = take_number(computed);
        // Only the upper bound needs a check, since take_number accepts no sign.
        if (!value || *value > 255) return std::nullopt;
        channels[i] = *value;
    }
    double alpha = 1;
    if (with_alpha) {
        // An "rgba(" without a fourth value is refused here; an "rgb(" with one fails at the
        // closing bracket below.
        const auto value = take(computed, ',') ? take_number(computed) : std::nullopt;
        if (!value || *value > 1) return std::nullopt;
        alpha = *value;
    }
    if (!take(computed, ')')) return std::nullopt;
    skip_spaces(computed);
    // Text after the bracket makes the whole input invalid.
    if (!computed.empty() || alpha <= 0) return std::nullopt;
    const auto over_canvas = [alpha](double channel) {
        // Channels within 0 to 255 and an alpha within 0 to 1 keep the result in a byte. For
        // "rgba(0, 0, 0, 0.5)" each channel is 0 * 0.5 + 255 * 0.5 = 127.5, rounded to 128.
        return static_cast<std::uint8_t>(std::lround(channel * alpha + kCanvas * (1 - alpha)));
    };
    return Rgb{over_canvas(channels[0]), over_canvas(channels[1]), over_canvas(channels[2])};
}

}  // namespace vanto::shell
