/*
 * Maps key presses to browser features, picks the next zoom level and applies a zoom to the
 * record. The first two only compute a result, while zoom_page() changes the record and notifies
 * the host; start_navigation() uses it too, to reset the zoom.
 */
#include "stand_in/keys.h"

#include <algorithm>
#include <iterator>

namespace vanto::test::stand_in::detail {

std::wstring browser_feature(const KeyPress& press, const EngineRecord& record) {
    // Alt rules out a Ctrl shortcut, as AltGr arrives as Ctrl+Alt and types characters. An empty
    // result means the key triggers no feature.
    const bool control = press.control && !press.alt;
    const bool plain = !press.control && !press.alt && !press.shift;
    switch (press.key) {
    case 'F': return control && !press.shift ? L"find" : L"";
    case VK_F3: return plain ? L"find" : L"";
    case 'P': return control && !press.shift ? L"print" : L"";
    case 'R': return control ? (press.shift ? L"reload past the cache" : L"reload") : L"";
    case VK_F5:
        if (press.alt) return L"";
        return press.shift || press.control ? L"reload past the cache" : L"reload";
    case VK_OEM_PLUS:
    case VK_ADD:
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
    case '0':
    // Shift is not looked at, so Ctrl+Shift+plus counts as zoom as well.
    case VK_NUMPAD0: return control && record.zoom_control ? L"zoom" : L"";
    case 'C':
    case 'I': return control && press.shift && record.dev_tools ? L"developer tools" : L"";
    case VK_F12: return plain && record.dev_tools ? L"developer tools" : L"";
    case VK_LEFT: return press.alt && !press.control ? L"back" : L"";
    case VK_RIGHT: return press.alt && !press.control ? L"forward" : L"";
    case VK_BROWSER_BACK: return L"back";
    case VK_BROWSER_FORWARD: return L"forward";
    case 'S': return control && !press.shift ? L"save page" : L"";
    default: return L"";
    }
}

double engine_zoom_step(double factor, UINT key, double host_zoom) {
    static constexpr double kLevels[] = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                         1.25, 1.5,  1.75, 2.0, 2.5, 3.0, 4.0, 5.0};
    // Ctrl+0 goes back to the web view's own level.
    if (key == '0' || key == VK_NUMPAD0) return host_zoom;
    // Any key that is neither a reset nor a zoom-in key is taken as zooming out.
    const bool in = key == VK_OEM_PLUS || key == VK_ADD;
    if (in) {
        for (const double level : kLevels) {
            // The tolerance keeps a factor that is a rounding error below a level from landing on
            // that same level. From 1.1 the next step in is 1.25; from 1.2, between levels, in
            // gives 1.25 and out gives 1.1.
            if (level > factor + 0.001) return level;
        }
        return kLevels[std::size(kLevels) - 1];
    }
    for (auto level = std::rbegin(kLevels); level != std::rend(kLevels); ++level) {
        if (*level < factor - 0.001) return *level;
    }
    return kLevels[0];
}

void zoom_page(EngineRecord& record, double factor) {
    // The clamped factor is stored before the handler runs, so the host reads the new value: 6.0
    // is kept as 5.0.
    record.zoom = std::clamp(factor, kLeastZoom, kMostZoom);
    ++record.zoom_events;
    if (record.on_zoom_changed) record.on_zoom_changed->Invoke(nullptr, nullptr);
}

}  // namespace vanto::test::stand_in::detail
