#pragma once

// The colour of the page, for what the window paints around it: the colour a
// document declares for the user agent's own surroundings (its theme-color,
// WHATWG HTML), else the background it shows (its body's, else its root
// element's). The page reports it as a computed CSS colour, which CSSOM
// serialises as "rgb(r, g, b)", or "rgba(r, g, b, a)" when it is not opaque.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vanto::shell {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// The colour `computed` names as it shows over the engine's white canvas: a
// colour that is not opaque is blended with white; a fully transparent one,
// or text that is no such serialisation, is none.
std::optional<Rgb> shown_colour(std::string_view computed);

}  // namespace vanto::shell
