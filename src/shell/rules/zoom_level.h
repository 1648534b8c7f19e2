#pragma once

// The page zoom levels the window steps through, the browsers' own:
// 50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250 and 300 %.

#include <array>

namespace vanto::shell {

inline constexpr std::array<double, 13> kZoomLevels{0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                                     1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
inline constexpr double kDefaultZoom = 1.0;

// The level nearest to `factor`: what a stored or engine-reported factor is
// taken as. Anything that is no finite positive number is the default.
double nearest_zoom_level(double factor);
// The next level above or below the one nearest `factor`; the ends stay put.
double zoom_in(double factor);
double zoom_out(double factor);
// The level a pinch gives: `scale` is how far the fingers have spread since
// the pinch began at level `start`. It lands on the level nearest their
// product, so a pinch moves in the same steps as the keys; a scale that is no
// finite positive number leaves the level where the pinch found it.
double pinch_zoom(double start, double scale);

}  // namespace vanto::shell
