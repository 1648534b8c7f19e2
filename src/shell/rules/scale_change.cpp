/*
 * Chooses between the system's suggested rectangle and one the shell placed, by comparing scales
 * as whole DPI values.
 */
#include "shell/rules/scale_change.h"

#include <cmath>

namespace vanto::shell {
namespace {

constexpr double kLogicalDpi = 96;
// No monitor is denser: a larger answer is no scale.
constexpr double kLargestScale = 16;

}  // namespace

ScreenRect rect_at_new_scale(const ScreenRect& suggested, std::uint32_t dpi, const std::optional<ScaledRect>& placed) {
    if (placed && scale_dpi(placed->scale) == dpi && placed->rect.width > 0 && placed->rect.height > 0) {
        return placed->rect;
    }
    return suggested;
}

std::uint32_t scale_dpi(double scale) {
    if (!std::isfinite(scale) || scale <= 0 || scale > kLargestScale) return static_cast<std::uint32_t>(kLogicalDpi);
    // Rounded, not cut off, so the equality test above can match: 1.1 gives 105.6, hence 106; 1.5
    // gives 144.
    return static_cast<std::uint32_t>(std::lround(scale * kLogicalDpi));
}

}  // namespace vanto::shell
