// The shell's top-level window at the display's scale: 1.0 (96 DPI) in the
// stage's first run, 2.0 (192 DPI) in the run it makes at that scale. The
// process asks for per-monitor awareness, so the window's sizes are physical
// pixels at its monitor's scale.

#include <gtest/gtest.h>

#include <thread>

#include "shell/win32/main_window.h"
#include "shell/win32/platform.h"
#include "win32_test_support.h"

namespace vanto::shell::win32 {
namespace {

MainWindowOptions main_window_options() {
    MainWindowOptions options;
    options.label = "main";
    options.title = L"VANTO";
    options.inner_size = {1280, 820};
    options.min_inner_size = LogicalSize{880, 560};
    options.decorations = false;
    return options;
}

SIZE outer_size(HWND window) {
    RECT bounds{};
    ::GetWindowRect(window, &bounds);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

SIZE inner_size(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    return {client.right, client.bottom};
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = platform_.open_main_window(main_window_options());
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        window_ = *opened;
        ASSERT_EQ(window_dpi(window_->handle()), dpi_);
    }
    // A logical length in physical pixels at the run's scale.
    LONG px(double logical) const { return to_physical(logical, dpi_); }
    void TearDown() override {
        if (window_ && !window_->closed()) ::DestroyWindow(window_->handle());
    }

    const UINT dpi_ = test::expected_dpi();
    Win32Platform platform_;
    std::shared_ptr<win32::MainWindow> window_;
};

TEST(LogicalPixels, ScaleWithTheDisplay) {
    EXPECT_EQ(to_physical(1280, 96), 1280);
    EXPECT_EQ(to_physical(1280, 192), 2560);
    EXPECT_EQ(to_physical(880, 144), 1320);
    EXPECT_EQ(to_physical(0.4, 96), 0);
    EXPECT_EQ(to_physical(-5, 96), 0);
}

// The frame metrics as GetSystemMetricsForDpi documents them: the same
// values as GetSystemMetrics, scaled to the DPI given; GetSystemMetrics itself
// answers a DPI-aware process at the system's scale. At 96 dpi Windows 10's
// sizing frame is 4 pixels and its padding 4.
FrameMetrics stand_in_frame_metrics(UINT system_dpi, bool has_for_dpi) {
    const auto at_96 = [](int index) { return index == SM_CXSIZEFRAME || index == SM_CXPADDEDBORDER ? 4 : 0; };
    FrameMetrics metrics;
    metrics.system_dpi = system_dpi;
    metrics.at_system_dpi = [=](int index) { return ::MulDiv(at_96(index), static_cast<int>(system_dpi), 96); };
    if (has_for_dpi) metrics.for_dpi = [=](int index, UINT dpi) { return ::MulDiv(at_96(index), static_cast<int>(dpi), 96); };
    return metrics;
}

TEST(ResizeBorder, IsTheFrameAtTheWindowsOwnScale) {
    struct Case {
        UINT system_dpi;
        UINT window_dpi;
        bool has_for_dpi;
        int border;
    };
    const Case cases[] = {
        {96, 96, true, 8},
        {144, 144, true, 12},
        {192, 192, true, 16},
        // A window on a monitor of another scale than the primary one.
        {96, 192, true, 16},
        {192, 144, true, 12},
        // Before Windows 10 1607: the system-scale values, rescaled.
        {144, 144, false, 12},
        {96, 192, false, 16},
        {192, 96, false, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resize_border(c.window_dpi, stand_in_frame_metrics(c.system_dpi, c.has_for_dpi)), c.border)
            << c.system_dpi << " " << c.window_dpi << " " << c.has_for_dpi;
    }
    EXPECT_EQ(resize_border(96, FrameMetrics{}), 1);
}

// The frame's left, right and bottom stay the system's, invisible as any
// window's sizing border is; only the title bar and the top border go, the
// client area reaching the window's top.
TEST_F(MainWindow, OpensAtItsInnerSizeWithNoTitleBarOrBorder) {
    const HWND window = window_->handle();
    const SIZE inner = inner_size(window);
    EXPECT_EQ(inner.cx, px(1280));
    EXPECT_EQ(inner.cy, px(820));
    const LONG border = resize_border(dpi_, system_frame_metrics());
    const SIZE outer = outer_size(window);
    EXPECT_EQ(outer.cx, inner.cx + 2 * border);
    EXPECT_EQ(outer.cy, inner.cy + border);
    RECT bounds{};
    ::GetWindowRect(window, &bounds);
    POINT client_origin{0, 0};
    ::ClientToScreen(window, &client_origin);
    EXPECT_EQ(client_origin.x, bounds.left + border);
    EXPECT_EQ(client_origin.y, bounds.top);

    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_THICKFRAME);  // still resizable from its edges
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);

    wchar_t title[16] = {};
    ::GetWindowTextW(window, title, 16);
    EXPECT_STREQ(title, L"VANTO");

    // An edge resizes; the middle is the page's.
    const auto hit = [&](LONG x, LONG y) { return ::SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)); };
    EXPECT_EQ(hit(bounds.left + 1, (bounds.top + bounds.bottom) / 2), HTLEFT);
    EXPECT_EQ(hit(bounds.right - 2, bounds.bottom - 2), HTBOTTOMRIGHT);
    EXPECT_EQ(hit((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2), HTCLIENT);
}

TEST_F(MainWindow, CannotBeMadeSmallerThanItsMinimum) {
    const HWND window = window_->handle();
    MINMAXINFO limits{};
    ::SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    // The minimum is the inner size's: the frame comes on top.
    const LONG border = resize_border(dpi_, system_frame_metrics());
    EXPECT_EQ(limits.ptMinTrackSize.x, px(880) + 2 * border);
    EXPECT_EQ(limits.ptMinTrackSize.y, px(560) + border);

    ::SetWindowPos(window, nullptr, 0, 0, px(300), px(200), SWP_NOMOVE | SWP_NOZORDER);
    const SIZE inner = inner_size(window);
    EXPECT_EQ(inner.cx, px(880));
    EXPECT_EQ(inner.cy, px(560));

    ::SetWindowPos(window, nullptr, 0, 0, px(1000), px(700), SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(inner_size(window).cx, px(1000) - 2 * border);
}

// Requests made on another thread run on the window's own, in order.
TEST_F(MainWindow, RequestsFromAnyThreadRunOnTheWindowsThread) {
    const HWND window = window_->handle();
    std::thread([&] { ASSERT_TRUE(window_->minimize().ok()); }).join();
    ASSERT_TRUE(test::pump_messages_until([&] { return ::IsIconic(window) != FALSE; }));

    std::thread([&] {
        // bring_to_front: unminimize, show, focus
        EXPECT_TRUE(window_->unminimize().ok());
        EXPECT_TRUE(window_->show().ok());
        EXPECT_TRUE(window_->set_focus().ok());
    }).join();
    EXPECT_TRUE(test::pump_messages_until([&] { return !::IsIconic(window) && ::IsWindowVisible(window); }));

    ASSERT_TRUE(window_->toggle_maximize().ok());
    EXPECT_TRUE(test::pump_messages_until([&] { return window_->is_maximized().ok() && *window_->is_maximized(); }));
}

// While the window's thread is busy (here: not pumping), 4096 requests wait for
// it and a further one is refused at once; once it has caught up, requests are
// taken again.
TEST_F(MainWindow, RequestsPastTheBoundAreRefusedWhileTheWindowsThreadIsBusy) {
    const HWND window = window_->handle();
    std::size_t taken = 0;
    for (int i = 0; i < 4095; ++i) taken += window_->show().ok() ? 1 : 0;
    taken += window_->minimize().ok() ? 1 : 0;
    EXPECT_EQ(taken, 4096u);
    const auto refused = window_->show();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "the window has too many requests waiting");

    // The last one taken runs too.
    ASSERT_TRUE(test::pump_messages_until([&] { return ::IsIconic(window) != FALSE; }));
    EXPECT_TRUE(window_->show().ok());
}

TEST_F(MainWindow, IsGoneOnceClosed) {
    EXPECT_EQ(platform_.find_window("main"), window_);
    EXPECT_EQ(platform_.find_window("other"), nullptr);
    ASSERT_TRUE(window_->close().ok());
    ASSERT_TRUE(test::pump_messages_until([&] { return window_->closed(); }));
    EXPECT_EQ(window_->handle(), nullptr);
    EXPECT_EQ(platform_.find_window("main"), nullptr);
    EXPECT_FALSE(window_->show().ok());
    EXPECT_FALSE(window_->is_maximized().ok());
}

}  // namespace
}  // namespace vanto::shell::win32
