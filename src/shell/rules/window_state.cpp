#include "shell/rules/window_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "shell/rules/zoom_level.h"

namespace vanto::shell {
namespace {

constexpr std::string_view kWidth = "window.width";
constexpr std::string_view kHeight = "window.height";
constexpr std::string_view kMaximized = "window.maximized";
constexpr std::string_view kPlacement = "window.placement";
constexpr std::string_view kZoom = "zoom";
// No screen is larger; a larger stored size is not the window's.
constexpr double kLargestSide = 100000;

std::optional<std::string_view> entry(const StateEntries& entries, std::string_view name) {
    const auto found = entries.find(name);
    if (found == entries.end()) return std::nullopt;
    return std::string_view(found->second);
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A side in logical pixels, a whole number in the range a screen can have.
std::optional<double> parse_side(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    const auto value = parse_integer(*text);
    if (!value || *value <= 0 || *value > static_cast<std::int64_t>(kLargestSide)) return std::nullopt;
    return static_cast<double>(*value);
}

// "x,y,width,height", each a whole number; the sides positive.
std::optional<ScreenRect> parse_rect(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    std::int64_t parts[4] = {};
    std::string_view rest = *text;
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = i < 3 ? rest.find(',') : rest.size();
        if (comma == std::string_view::npos) return std::nullopt;
        const auto value = parse_integer(rest.substr(0, comma));
        if (!value || *value < -static_cast<std::int64_t>(kLargestSide) ||
            *value > static_cast<std::int64_t>(kLargestSide)) {
            return std::nullopt;
        }
        parts[i] = *value;
        rest = i < 3 ? rest.substr(comma + 1) : std::string_view();
    }
    if (parts[2] <= 0 || parts[3] <= 0) return std::nullopt;
    return ScreenRect{static_cast<std::int32_t>(parts[0]), static_cast<std::int32_t>(parts[1]),
                      static_cast<std::int32_t>(parts[2]), static_cast<std::int32_t>(parts[3])};
}

// The zoom as a whole percentage, so that the text is exact.
std::optional<double> parse_zoom(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    const auto percent = parse_integer(*text);
    if (!percent || *percent <= 0 || *percent > 1000) return std::nullopt;
    return nearest_zoom_level(static_cast<double>(*percent) / 100.0);
}

std::string side_text(double side) { return std::to_string(static_cast<std::int64_t>(std::lround(side))); }

}  // namespace

WindowState window_state_from(const StateEntries& entries) {
    WindowState state;
    const auto width = parse_side(entry(entries, kWidth));
    const auto height = parse_side(entry(entries, kHeight));
    // Half a size is no size: both sides or the default.
    if (width && height) state.size = LogicalSize{*width, *height};
    state.size = clamp_window_size(state.size, std::nullopt);
    state.maximized = entry(entries, kMaximized) == "1";
    state.placement = parse_rect(entry(entries, kPlacement));
    state.zoom = parse_zoom(entry(entries, kZoom)).value_or(kDefaultZoom);
    return state;
}

WindowState window_state_seen(WindowState kept, const WindowSighting& seen) {
    if (seen.minimized || seen.full_screen) return kept;
    kept.maximized = seen.maximized;
    if (!seen.maximized) {
        kept.placement = seen.outer;
        kept.size = seen.inner;
    }
    return kept;
}

void store_window_state(StateEntries& entries, const WindowState& state) {
    const LogicalSize size = clamp_window_size(state.size, std::nullopt);
    entries.insert_or_assign(std::string(kWidth), side_text(size.width));
    entries.insert_or_assign(std::string(kHeight), side_text(size.height));
    entries.insert_or_assign(std::string(kMaximized), state.maximized ? "1" : "0");
    if (state.placement) {
        const ScreenRect& r = *state.placement;
        entries.insert_or_assign(std::string(kPlacement), std::to_string(r.x) + ',' + std::to_string(r.y) + ',' +
                                                              std::to_string(r.width) + ',' +
                                                              std::to_string(r.height));
    } else {
        entries.erase(std::string(kPlacement));
    }
    entries.insert_or_assign(std::string(kZoom),
                             std::to_string(std::lround(nearest_zoom_level(state.zoom) * 100.0)));
}

LogicalSize clamp_window_size(LogicalSize size, std::optional<LogicalSize> screen) {
    auto clamp_side = [](double side, double minimum, std::optional<double> largest) {
        if (!std::isfinite(side)) side = minimum;
        side = std::min(side, kLargestSide);
        if (largest && std::isfinite(*largest) && *largest > 0) side = std::min(side, *largest);
        return std::max(side, minimum);
    };
    const std::optional<double> screen_width = screen ? std::optional<double>(screen->width) : std::nullopt;
    const std::optional<double> screen_height = screen ? std::optional<double>(screen->height) : std::nullopt;
    return LogicalSize{clamp_side(size.width, kMinimumWindowSize.width, screen_width),
                       clamp_side(size.height, kMinimumWindowSize.height, screen_height)};
}

std::optional<ScreenRect> placement_on_monitors(const ScreenRect& stored, std::span<const Monitor> monitors) {
    const std::int64_t centre_x = static_cast<std::int64_t>(stored.x) + stored.width / 2;
    const std::int64_t centre_y = static_cast<std::int64_t>(stored.y) + stored.height / 2;
    for (const Monitor& monitor : monitors) {
        const ScreenRect& area = monitor.work_area;
        if (area.width <= 0 || area.height <= 0) continue;
        if (centre_x < area.x || centre_x >= static_cast<std::int64_t>(area.x) + area.width || centre_y < area.y ||
            centre_y >= static_cast<std::int64_t>(area.y) + area.height) {
            continue;
        }
        ScreenRect placed = stored;
        placed.width = std::min(placed.width, area.width);
        placed.height = std::min(placed.height, area.height);
        placed.x = std::clamp(placed.x, area.x, area.x + area.width - placed.width);
        placed.y = std::clamp(placed.y, area.y, area.y + area.height - placed.height);
        return placed;
    }
    return std::nullopt;
}

std::optional<ScaledRect> restored_placement(const WindowState& state, std::span<const Monitor> monitors,
                                             const std::function<FrameInsets(double scale)>& frame) {
    if (!state.placement) return std::nullopt;
    const auto placed = placement_on_monitors(*state.placement, monitors);
    if (!placed) return std::nullopt;
    // The monitor it landed on decides the scale: the same logical size is
    // twice the pixels on a monitor at 200 %.
    const std::int64_t centre_x = static_cast<std::int64_t>(placed->x) + placed->width / 2;
    const std::int64_t centre_y = static_cast<std::int64_t>(placed->y) + placed->height / 2;
    for (const Monitor& monitor : monitors) {
        const ScreenRect& area = monitor.work_area;
        if (centre_x < area.x || centre_x >= static_cast<std::int64_t>(area.x) + area.width || centre_y < area.y ||
            centre_y >= static_cast<std::int64_t>(area.y) + area.height) {
            continue;
        }
        const double scale = std::isfinite(monitor.scale) && monitor.scale > 0 ? monitor.scale : 1.0;
        const LogicalSize size = clamp_window_size(state.size, std::nullopt);
        const FrameInsets insets = frame ? frame(scale) : FrameInsets{};
        const auto side = [](std::int32_t pixels) { return std::clamp<std::int32_t>(pixels, 0, 1000); };
        ScreenRect sized = *placed;
        sized.width = static_cast<std::int32_t>(std::lround(size.width * scale)) + side(insets.left) + side(insets.right);
        sized.height =
            static_cast<std::int32_t>(std::lround(size.height * scale)) + side(insets.top) + side(insets.bottom);
        // Fitted into the same monitor, from the same top-left corner.
        sized.width = std::min(sized.width, area.width);
        sized.height = std::min(sized.height, area.height);
        sized.x = std::clamp(sized.x, area.x, area.x + area.width - sized.width);
        sized.y = std::clamp(sized.y, area.y, area.y + area.height - sized.height);
        return ScaledRect{sized, scale};
    }
    return ScaledRect{*placed, 1.0};
}

}  // namespace vanto::shell
