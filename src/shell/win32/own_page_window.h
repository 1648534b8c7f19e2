#pragma once

// The shell's own page drawn by the window itself, for the time no web view
// can be made to show it (the engine's browser process ended and a new one
// cannot be started): the product's name, what went wrong, a "Try again"
// button, and, since the window has no title bar, a strip to move, minimise
// and close it. A child window of the shell's window, on its thread.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace vanto::shell::win32 {

// The child windows' identifiers, as their WM_COMMAND carries them.
inline constexpr int kOwnPageRetry = 1;
inline constexpr int kOwnPageMinimize = 2;
inline constexpr int kOwnPageClose = 3;

class OwnPageWindow {
public:
    // Covers `bounds` (client coordinates of `parent`); `on_retry` runs when
    // the user asks to try again.
    static std::unique_ptr<OwnPageWindow> create(HWND parent, const RECT& bounds, std::wstring product,
                                                 std::wstring reason, std::function<void()> on_retry);
    ~OwnPageWindow();
    OwnPageWindow(const OwnPageWindow&) = delete;
    OwnPageWindow& operator=(const OwnPageWindow&) = delete;

    HWND handle() const noexcept { return window_; }
    void move_to(const RECT& bounds);

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    OwnPageWindow(std::wstring product, std::wstring reason, std::function<void()> on_retry)
        : product_(std::move(product)), reason_(std::move(reason)), on_retry_(std::move(on_retry)) {}
    LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void lay_out();
    void paint(HWND window);

    std::wstring product_;
    std::wstring reason_;
    std::function<void()> on_retry_;
    HWND window_ = nullptr;
};

}  // namespace vanto::shell::win32
