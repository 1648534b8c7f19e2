// The shell on the stand-in engine (web_view_shell.h): the window's place kept between runs.

#include "web_view_shell.h"

namespace vanto::shell::win32 {
namespace {

// The window comes back where it was only onto a monitor still there, at the
// scale of the monitor it lands on, maximized if it was; its size and place
// are written when they settle and when it closes.
TEST_F(WebViewShell, PlacementComesBackOntoAPresentMonitorOnly) {
    const auto monitors = present_monitors();
    ASSERT_FALSE(monitors.empty());
    const ScreenRect area = monitors.front().work_area;
    const std::string x = std::to_string(area.x + 40);
    const std::string y = std::to_string(area.y + 30);
    build_keeping(StateEntries{{"window.width", "1000"}, {"window.height", "700"},
                               {"window.placement", x + "," + y + ",1000,700"}});
    RECT placed{};
    ASSERT_TRUE(::GetWindowRect(handle(), &placed));
    RECT inner{};
    ASSERT_TRUE(::GetClientRect(handle(), &inner));
    const UINT dpi = window_dpi(handle());
    EXPECT_EQ(placed.left, area.x + 40);
    EXPECT_EQ(placed.top, area.y + 30);
    EXPECT_EQ(inner.right, to_physical(1000, dpi));
    EXPECT_EQ(inner.bottom, to_physical(700, dpi));
    EXPECT_TRUE(::IsWindowVisible(handle()));
    EXPECT_FALSE(::IsZoomed(handle()));

    // Moved and resized by the user: written once it settles, not at once.
    RECT outer{0, 0, to_physical(1100, dpi), to_physical(750, dpi)};
    std::dynamic_pointer_cast<MainWindow>(window_)->add_frame(outer, dpi);
    const LONG width = outer.right - outer.left;
    const LONG height = outer.bottom - outer.top;
    ::SetWindowPos(handle(), nullptr, area.x + 60, area.y + 50, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(read_state_file(state_file()).at("window.width"), "1000");
    const std::string moved = std::to_string(area.x + 60) + "," + std::to_string(area.y + 50) + "," +
                              std::to_string(width) + "," + std::to_string(height);
    EXPECT_TRUE(test::pump_messages_until([&] {
        const auto entries = read_state_file(state_file());
        return entries.count("window.placement") != 0 && entries.at("window.placement") == moved &&
               entries.at("window.width") == "1100" && entries.at("window.height") == "750";
    }));

    // Maximized and closed at once: the close writes it, with the size it returns to.
    ::ShowWindow(handle(), SW_MAXIMIZE);
    ::DestroyWindow(handle());
    const auto closed = read_state_file(state_file());
    EXPECT_EQ(closed.at("window.maximized"), "1");
    EXPECT_EQ(closed.at("window.width"), "1100");
    EXPECT_EQ(closed.at("window.placement"), moved);
    ::DeleteFileW(state_file().c_str());
}

// Full screen is the page's, not the window's place: the window closed in
// full screen comes back as it was before, maximized or not (entering full
// screen takes WS_MAXIMIZE away and resizes the window to the monitor).
TEST_F(WebViewShell, FullScreenIsNeverKeptAsTheWindowsPlace) {
    const auto monitors = present_monitors();
    ASSERT_FALSE(monitors.empty());
    const ScreenRect area = monitors.front().work_area;
    const std::string kept_place = std::to_string(area.x + 40) + "," + std::to_string(area.y + 30) + ",1000,700";
    engine_.record().script_result = [](const std::wstring& script) -> std::wstring {
        return script == kFullScreenOwnerScript ? L"\"top\"" : L"null";
    };
    const auto settle = [] {
        // Long enough for the restored place to be written, if it changed.
        (void)test::pump_messages_until([] { return false; }, 3 * static_cast<DWORD>(kStateSaveDelay.count()));
    };
    for (const bool maximized : {false, true}) {
        build_keeping(StateEntries{{"window.width", "1000"},
                                   {"window.height", "700"},
                                   {"window.maximized", maximized ? "1" : "0"},
                                   {"window.placement", kept_place}});
        const HWND window = handle();
        ASSERT_EQ(::IsZoomed(window) != FALSE, maximized);
        settle();
        const StateEntries before = read_state_file(state_file());
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
        engine_.set_full_screen(true);
        ASSERT_TRUE(test::pump_messages_until([&] {
            RECT now{};
            ::GetWindowRect(window, &now);
            return now.right - now.left == monitor.rcMonitor.right - monitor.rcMonitor.left &&
                   now.bottom - now.top == monitor.rcMonitor.bottom - monitor.rcMonitor.top;
        })) << maximized;
        // Closed in full screen: the close writes what is kept at once.
        ::DestroyWindow(window);
        const StateEntries closed = read_state_file(state_file());
        for (const char* name : {"window.maximized", "window.width", "window.height", "window.placement"}) {
            ASSERT_EQ(before.count(name), 1u) << name;
            EXPECT_EQ(closed.count(name) != 0 ? closed.at(name) : "(missing)", before.at(name))
                << name << ", maximized " << maximized;
        }
        engine_.set_full_screen(false);
    }
    ::DeleteFileW(state_file().c_str());
}

TEST_F(WebViewShell, PlacementOnAVanishedMonitorIsLeftToTheSystem) {
    // Far off every monitor there is, as a monitor unplugged since leaves it.
    build_keeping(StateEntries{{"window.width", "1000"}, {"window.height", "700"}, {"window.maximized", "1"},
                               {"window.placement", "60000,60000,1000,700"}});
    // The rest of what was kept still comes back.
    EXPECT_TRUE(::IsZoomed(handle()));
    // Where it returns to from maximized is where the system put it, on a monitor there is.
    ::ShowWindow(handle(), SW_RESTORE);
    RECT placed{};
    ASSERT_TRUE(::GetWindowRect(handle(), &placed));
    EXPECT_NE(::MonitorFromRect(&placed, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_LT(placed.left, 60000);
    RECT restored{};
    ASSERT_TRUE(::GetClientRect(handle(), &restored));
    const UINT dpi = window_dpi(handle());
    EXPECT_EQ(restored.right, to_physical(1000, dpi));
    EXPECT_EQ(restored.bottom, to_physical(700, dpi));
    ::DestroyWindow(handle());
    ::DeleteFileW(state_file().c_str());
}

// A window restored onto a monitor of another scale than the one it opened
// on is sized for that monitor; the system then moves it there and reports
// the new scale with the window's rectangle "scaled for the new DPI"
// (WM_DPICHANGED, https://learn.microsoft.com/windows/win32/hidpi/wm-dpichanged),
// which would scale it a second time. Wine has one scale for every monitor,
// so the keeper is told of a monitor at one and a half times the window's
// scale, and the system's message is sent as Windows would send it.
TEST(WindowPlacement, RestoredOntoAMonitorOfAnotherScaleItIsScaledOnce) {
    Win32Platform platform;
    MainWindowOptions options;
    options.label = "main";
    options.title = L"VANTO";
    options.inner_size = {900, 600};
    options.min_inner_size = LogicalSize{880, 560};
    options.decorations = false;
    options.visible = false;
    auto opened = platform.open_main_window(std::move(options));
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    const std::shared_ptr<MainWindow> window = *opened;
    const HWND handle = window->handle();
    const UINT dpi = window_dpi(handle);
    const UINT target = dpi * 3 / 2;
    const auto real = present_monitors();
    ASSERT_FALSE(real.empty());
    const ScreenRect area = real.front().work_area;
    const std::vector<Monitor> monitors{Monitor{area, static_cast<double>(target) / USER_DEFAULT_SCREEN_DPI}};

    const std::wstring file = test::make_temporary_folder() + L"\\state";
    ASSERT_TRUE(write_state_file(file, StateEntries{{"window.width", "900"},
                                                    {"window.height", "600"},
                                                    {"window.placement", std::to_string(area.x + 40) + "," +
                                                                             std::to_string(area.y + 30) + ",900,600"}})
                    .ok());
    auto state = std::make_shared<StateStore>(file, StateFileAccess{&read_state_file, &write_state_file});
    auto keeper = std::make_shared<WindowStateKeeper>(state, [monitors] { return monitors; });
    keeper->restore(window);
    RECT placed{};
    ASSERT_TRUE(::GetWindowRect(handle, &placed));
    const LONG border = resize_border(target, system_frame_metrics());
    ASSERT_EQ(placed.right - placed.left, to_physical(900, target) + 2 * border);
    ASSERT_EQ(placed.bottom - placed.top, to_physical(600, target) + border);

    const auto scaled = [&](const RECT& rect) {
        return RECT{rect.left, rect.top, rect.left + ::MulDiv(rect.right - rect.left, target, dpi),
                    rect.top + ::MulDiv(rect.bottom - rect.top, target, dpi)};
    };
    const auto window_rect = [&] {
        RECT now{};
        ::GetWindowRect(handle, &now);
        return now;
    };
    // Arrived on that monitor: the suggestion is the placement scaled once more.
    RECT suggested = scaled(placed);
    ::SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(target, target), reinterpret_cast<LPARAM>(&suggested));
    RECT now = window_rect();
    EXPECT_EQ(now.left, placed.left);
    EXPECT_EQ(now.top, placed.top);
    EXPECT_EQ(now.right, placed.right);
    EXPECT_EQ(now.bottom, placed.bottom);

    // Dragged on to another monitor by the user: the suggestion is the window's.
    RECT dragged{area.x + 10, area.y + 20, area.x + 10 + to_physical(1000, dpi), area.y + 20 + to_physical(700, dpi)};
    ::SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(target, target), reinterpret_cast<LPARAM>(&dragged));
    now = window_rect();
    EXPECT_EQ(now.left, dragged.left);
    EXPECT_EQ(now.top, dragged.top);
    EXPECT_EQ(now.right, dragged.right);
    EXPECT_EQ(now.bottom, dragged.bottom);
    ::DestroyWindow(handle);
}

}  // namespace
}  // namespace vanto::shell::win32
