#pragma once

#include <cstdint>
#include <vector>

namespace vanto::config {

// The window's default icon as loaded from the executable: rows top-down,
// four bytes a pixel, red, green, blue, alpha.
struct WindowIcon {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

}  // namespace vanto::config
