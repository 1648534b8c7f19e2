/*
 * Registers the window class once, in a static set up by the first call, then creates a visible
 * child window of zero size, which covers nothing until Controller::put_Bounds places it.
 */
#include "stand_in/controller.h"

namespace vanto::test::stand_in::detail {

HWND create_content_window(HWND parent) {
    static const ATOM content_class = [] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = &::DefWindowProcW;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"vanto-stand-in-web-content";
        return ::RegisterClassW(&window_class);
    }();
    return ::CreateWindowExW(0, MAKEINTATOM(content_class), L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                             parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

}  // namespace vanto::test::stand_in::detail
