#include "shell/rules/zoom_level.h"

#include <cmath>
#include <cstddef>

namespace vanto::shell {
namespace {

std::size_t nearest_index(double factor) {
    if (!std::isfinite(factor) || factor <= 0) factor = kDefaultZoom;
    std::size_t best = 0;
    for (std::size_t i = 1; i < kZoomLevels.size(); ++i) {
        if (std::fabs(kZoomLevels[i] - factor) < std::fabs(kZoomLevels[best] - factor)) best = i;
    }
    return best;
}

}  // namespace

double nearest_zoom_level(double factor) { return kZoomLevels[nearest_index(factor)]; }

double zoom_in(double factor) {
    const std::size_t i = nearest_index(factor);
    return kZoomLevels[i + 1 < kZoomLevels.size() ? i + 1 : i];
}

double zoom_out(double factor) {
    const std::size_t i = nearest_index(factor);
    return kZoomLevels[i > 0 ? i - 1 : i];
}

double pinch_zoom(double start, double scale) {
    const double from = nearest_zoom_level(start);
    if (!std::isfinite(scale) || scale <= 0) return from;
    return nearest_zoom_level(from * scale);
}

}  // namespace vanto::shell
