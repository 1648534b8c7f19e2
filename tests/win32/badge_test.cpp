// The shell on the stand-in engine (web_view_shell.h): the unread badge on the taskbar.

#include "web_view_shell.h"

namespace vanto::shell::win32 {
namespace {

TEST_F(WebViewShell, TheBadgeIsAnOverlayWithTheCountDrawnClearedAtZeroAndOnClose) {
    build();
    test::create_taskbar_button(*taskbar_, handle());
    const int size = to_physical(16, window_dpi(handle()));
    const auto overlay_after = [&](const Badge& badge) {
        // Counted before the call, so the pump waits for a new entry; waiting for a non-empty log
        // would return the previous badge's overlay.
        const std::size_t before = taskbar_->overlays.size();
        EXPECT_TRUE(window_->set_badge(badge).ok());
        EXPECT_TRUE(test::pump_messages_until([&] { return taskbar_->overlays.size() > before; }));
        return taskbar_->overlays.empty() ? test::OverlayCall{} : taskbar_->overlays.back();
    };
    const auto seven = overlay_after(Badge{BadgeKind::count, 7});
    EXPECT_EQ(seven.window, handle());
    EXPECT_TRUE(seven.icon);
    EXPECT_EQ(seven.size, size);
    EXPECT_EQ(seven.description, L"7 unread");
    EXPECT_GT(seven.text_pixels, 0);
    const auto many = overlay_after(Badge{BadgeKind::count, 120});
    EXPECT_EQ(many.description, L"120 unread");
    EXPECT_GT(many.text_pixels, 0);
    EXPECT_NE(many.text_pixels, seven.text_pixels);  // "99+" is not "7"
    const auto flag = overlay_after(Badge{BadgeKind::flag, 0});
    EXPECT_EQ(flag.description, L"unread");
    EXPECT_GT(flag.opaque_pixels, 0);
    EXPECT_EQ(flag.text_pixels, 0);
    const auto cleared = overlay_after(Badge{});
    EXPECT_FALSE(cleared.icon);
    EXPECT_EQ(cleared.description, L"");

    (void)overlay_after(Badge{BadgeKind::count, 3});
    const std::size_t before_close = taskbar_->overlays.size();
    ::DestroyWindow(handle());
    // DestroyWindow delivers its messages before returning, so the clearing call must be logged
    // without any pumping.
    ASSERT_EQ(taskbar_->overlays.size(), before_close + 1);
    EXPECT_FALSE(taskbar_->overlays.back().icon);
    EXPECT_EQ(taskbar_->made, 1);
}

// A badge the first page sets before the taskbar has made the window's
// button waits for it; when Explorer restarts, its new taskbar gets the
// badge again.
TEST_F(WebViewShell, TheBadgeWaitsForTheTaskbarButtonAndComesBackAfterExplorerRestarts) {
    build();
    // Queues a request after set_badge and pumps until it has run, which also works where no
    // overlay call is expected.
    const auto requests_ran = [&] {
        bool ran = false;
        EXPECT_TRUE(std::dynamic_pointer_cast<MainWindow>(window_)->queue([&ran](HWND) { ran = true; }).ok());
        EXPECT_TRUE(test::pump_messages_until([&] { return ran; }));
    };
    const auto shown = [&] { return taskbar_->shown ? taskbar_->shown->description : std::wstring(L"(none)"); };
    ASSERT_TRUE(window_->set_badge(Badge{BadgeKind::count, 7}).ok());
    requests_ran();
    EXPECT_EQ(shown(), L"(none)");

    test::create_taskbar_button(*taskbar_, handle());
    EXPECT_EQ(shown(), L"7 unread");
    ASSERT_TRUE(window_->set_badge(Badge{BadgeKind::count, 8}).ok());
    requests_ran();
    EXPECT_EQ(shown(), L"8 unread");

    test::end_explorer(*taskbar_);
    // Nine differs from the eight shown before, so the new button must get the latest badge, not
    // the last one displayed.
    ASSERT_TRUE(window_->set_badge(Badge{BadgeKind::count, 9}).ok());
    requests_ran();
    test::create_taskbar_button(*taskbar_, handle());
    EXPECT_EQ(shown(), L"9 unread");
    ASSERT_TRUE(window_->set_badge(Badge{}).ok());
    requests_ran();
    EXPECT_EQ(shown(), L"(none)");
}

}  // namespace
}  // namespace vanto::shell::win32
