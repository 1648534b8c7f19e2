// The shell on the stand-in engine (web_view_shell.h): the page process ending or hanging, the browser process ending,
// the service out of reach: the shell's own page and the reloads.

#include "web_view_shell.h"

namespace vanto::shell::win32 {
namespace {

// The page's process ends: the last service page comes back after 0.5, 1, 2,
// 4 and 8 s; a sixth quick end gives the shell's own page instead. The window
// stays as it is.
TEST_F(WebViewShell, AnEndedPageProcessBringsTheLastServicePageBackThenGivesUp) {
    const std::wstring settings_page = build_and_show_settings();
    auto& record = engine_.record();

    // Processes the page does not stand on are not the shell's business.
    for (const auto kind : {COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED,
                            COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED,
                            COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED}) {
        engine_.fail_process(kind);
    }
    EXPECT_TRUE(waits_.empty());

    const std::size_t navigations = record.navigations.size();
    for (int end = 0; end < 5; ++end) {
        engine_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
        // The load the end cut short is no outage.
        engine_.complete_navigation(false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
        EXPECT_TRUE(record.strings.empty());
        run_wait();
        EXPECT_EQ(record.navigations.back(), settings_page);
        EXPECT_EQ(record.current_page, settings_page);
        // The reloaded page ends again soon after it came back.
        now_ += waits_.back() + std::chrono::seconds(1);
    }
    EXPECT_EQ(record.navigations.size(), navigations + 5);
    using std::chrono::milliseconds;
    EXPECT_EQ(waits_, (std::vector<milliseconds>{milliseconds(500), milliseconds(1000), milliseconds(2000),
                                                 milliseconds(4000), milliseconds(8000)}));
    engine_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    EXPECT_EQ(waits_.size(), 5u);
    // The shell's own page, under the page's URL.
    EXPECT_TRUE(record.strings.empty());
    EXPECT_EQ(record.navigations.size(), navigations + 6);
    EXPECT_EQ(record.current_page, settings_page);
    const std::string& page = record.served_document;
    EXPECT_NE(page.find(std::string(kPageStoppedText)), std::string::npos);
    EXPECT_NE(page.find("data-url=\"" + service_ + "/settings\""), std::string::npos);
    EXPECT_EQ(platform_->find_window("main"), window_);
    EXPECT_EQ(record.controllers_created, 1);
}

// An unresponsive page is busy, not gone (a long script, a busy machine): the
// engine reports it every few seconds until it answers again. It is left to
// recover, and after 10 s the user is asked whether to wait or reload; only
// "reload" loads the page again, and it is no crash toward giving up.
TEST_F(WebViewShell, AnUnresponsivePageIsLeftToRecoverUntilTheUserChoosesToReload) {
    const std::wstring settings_page = build_and_show_settings();
    auto& record = engine_.record();
    const std::size_t navigations = record.navigations.size();
    using std::chrono::seconds;
    struct Case {
        seconds after;  // since the report before
        UnresponsiveChoice choice;  // the user's, if asked
        bool asked;
    };
    const Case cases[] = {
        {seconds(0), UnresponsiveChoice::wait, false},
        {seconds(4), UnresponsiveChoice::wait, false},
        {seconds(5), UnresponsiveChoice::wait, false},
        {seconds(2), UnresponsiveChoice::wait, true},  // 11 s
        {seconds(5), UnresponsiveChoice::wait, false},
        {seconds(5), UnresponsiveChoice::wait, true},  // 10 s after "wait"
        // It answered meanwhile; this is a new spell.
        {seconds(30), UnresponsiveChoice::reload, false},
        {seconds(5), UnresponsiveChoice::reload, false},
        {seconds(5), UnresponsiveChoice::reload, true},
        {seconds(3), UnresponsiveChoice::reload, false},
    };
    int asked = 0;
    int index = 0;
    for (const Case& c : cases) {
        now_ += c.after;
        unresponsive_choice_ = c.choice;
        engine_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
        test::handle_pending_messages();
        asked += c.asked ? 1 : 0;
        EXPECT_EQ(static_cast<int>(unresponsive_owners_.size()), asked) << index;
        ++index;
    }
    for (const HWND owner : unresponsive_owners_) EXPECT_EQ(owner, handle());
    // Nothing was scheduled, nothing replaced the page; only the user's
    // "reload" loaded it again.
    EXPECT_TRUE(waits_.empty());
    EXPECT_TRUE(record.strings.empty());
    ASSERT_EQ(record.navigations.size(), navigations + 1);
    EXPECT_EQ(record.navigations.back(), settings_page);
    // A process that ended is still reloaded at once, as the first of a series.
    engine_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    EXPECT_EQ(waits_, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(500)});
}

// The browser process takes the web view with it: a new one is made on the
// same window, with the same hooks, and the service page comes back in it.
TEST_F(WebViewShell, AnEndedBrowserProcessGetsANewWebViewOnTheSameWindow) {
    build();
    auto& record = engine_.record();
    engine_.complete_navigation(true);
    const std::wstring app = wide(service_ + "/app");
    engine_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    ASSERT_EQ(waits_.size(), 1u);
    EXPECT_EQ(waits_[0], std::chrono::milliseconds(500));
    run_wait();
    ASSERT_TRUE(test::pump_messages_until([&] { return record.controllers_created == 2 && !record.navigations.empty() &&
                                                       record.navigations.back() == app &&
                                                       record.current_page == app; }));
    EXPECT_EQ(record.parent, handle());
    EXPECT_FALSE(record.default_script_dialogs);
    EXPECT_EQ(record.bounds.right - record.bounds.left, to_physical(1280, window_dpi(handle())));
    // The new web view has the window's hooks and the shell's schemes.
    EXPECT_FALSE(engine_.begin_navigation(L"https://elsewhere.example/"));
    EXPECT_EQ(call(wide(service_)).status, 200);
    EXPECT_EQ(window_->top_level_origin(), std::optional<std::string>(service_));
}

// No new web view can be made after the browser process ended: the window
// shows the shell's own page itself, with the product's name, what happened
// and "Try again", tries again after 2, 4, ... s, and at once on the user's
// click; once a web view is back, the service page loads in it.
TEST_F(WebViewShell, AWebViewThatCannotBeMadeAgainLeavesTheShellsOwnPageWithItsRetry) {
    build();
    auto& record = engine_.record();
    engine_.complete_navigation(true);
    const std::wstring app = wide(service_ + "/app");
    record.controller_failure = CO_E_SERVER_EXEC_FAILURE;
    engine_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    run_wait();
    // Each attempt asks the environment, then a new one made as the first was.
    ASSERT_TRUE(test::pump_messages_until([&] { return record.controllers_refused == 2 && waits_.size() == 2; }));
    const HWND page = ::FindWindowExW(handle(), nullptr, L"vanto-own-page", nullptr);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(::IsWindowVisible(page));
    wchar_t reason[64] = {};
    ::GetWindowTextW(page, reason, 64);
    EXPECT_EQ(test::narrow(reason), std::string(kPageStoppedText));
    // It covers what the web view covered.
    RECT placed{};
    ::GetWindowRect(page, &placed);
    ::MapWindowPoints(HWND_DESKTOP, handle(), reinterpret_cast<POINT*>(&placed), 2);
    const RECT expected = std::dynamic_pointer_cast<MainWindow>(window_)->content_bounds();
    EXPECT_EQ(placed.left, expected.left);
    EXPECT_EQ(placed.right, expected.right);
    EXPECT_EQ(placed.bottom, expected.bottom);
    const HWND retry = ::GetDlgItem(page, kOwnPageRetry);
    ASSERT_NE(retry, nullptr);
    wchar_t label[32] = {};
    ::GetWindowTextW(retry, label, 32);
    EXPECT_EQ(test::narrow(label), std::string(kRetryLabel));

    // The timed retries go on while it fails.
    using std::chrono::milliseconds;
    EXPECT_EQ(waits_.back(), milliseconds(2000));
    now_ += waits_.back();
    run_wait();
    ASSERT_TRUE(test::pump_messages_until([&] { return record.controllers_refused == 4 && waits_.size() == 3; }));
    EXPECT_EQ(waits_.back(), milliseconds(4000));
    EXPECT_EQ(::FindWindowExW(handle(), nullptr, L"vanto-own-page", nullptr), page);

    // The user's click: a web view again, the page in it, the own page gone.
    record.controller_failure.reset();
    ::SendMessageW(retry, BM_CLICK, 0, 0);
    ASSERT_TRUE(test::pump_messages_until([&] { return record.controllers_created == 2 && record.current_page == app; }));
    EXPECT_EQ(record.navigations.back(), app);
    EXPECT_EQ(::FindWindowExW(handle(), nullptr, L"vanto-own-page", nullptr), nullptr);
    EXPECT_FALSE(::IsWindow(page));
    EXPECT_EQ(call(wide(service_)).status, 200);
}

// The service cannot be reached: the shell's own page in place of the
// engine's, and the page tried again after 2, 4, ... s until it loads. The
// shell answers the failed URL's next document request with its page, so the
// page has the service's origin and its strip reaches the bridge: a document
// from NavigateToString would have an opaque origin, from which the engine
// reaches no custom scheme
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2#navigatetostring,
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2#add_webresourcerequested).
TEST_F(WebViewShell, AnUnreachableServiceGetsTheShellsOwnPageAndIsTriedAgain) {
    build();
    auto& record = engine_.record();
    const std::wstring app = wide(service_ + "/app");
    // Failures that are no outage keep the engine's own answer.
    for (const auto status : {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED,
                              COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED,
                              COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN}) {
        engine_.complete_navigation(false, status);
    }
    EXPECT_EQ(record.navigations.size(), 1u);
    EXPECT_TRUE(record.served_document.empty());

    const std::size_t hook_calls = navigations_.size();
    ASSERT_TRUE(engine_.begin_navigation(app));
    for (const auto status : {COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT,
                              COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED,
                              COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED}) {
        // The service's page, from the network.
        EXPECT_TRUE(record.served_document.empty());
        engine_.complete_navigation(false, status);
        // The shell's own page, loaded under the failed URL and answered by the shell.
        EXPECT_TRUE(record.strings.empty());
        EXPECT_EQ(record.navigations.back(), app);
        EXPECT_EQ(record.current_page, app);
        const std::string page = record.served_document;
        EXPECT_NE(page.find(std::string(kUnreachableText)), std::string::npos);
        EXPECT_NE(page.find("data-url=\"" + service_ + "/app\""), std::string::npos);
        engine_.complete_navigation(true);

        // Its strip reaches the bridge as the service's page; a call of no
        // origin is a sandboxed frame's, now as at any time.
        for (const std::wstring command : {L"plugin:window%7Cminimize", L"plugin:window%7Cclose"}) {
            const Response strip = engine_.fetch_from_top_document(L"vanto-ipc://localhost/" + command, "{}");
            ASSERT_TRUE(strip.answered);
            EXPECT_EQ(strip.status, 200) << strip.body;
            EXPECT_EQ(strip.body, "\"" + service_ + "/\"");
            EXPECT_EQ(call(L"null", command).status, 400);
        }
        // The retry asks the network again.
        run_wait();
        now_ += waits_.back() + std::chrono::seconds(1);
        EXPECT_EQ(record.navigations.back(), app);
        EXPECT_EQ(record.current_page, app);
        EXPECT_TRUE(record.served_document.empty());
    }
    using std::chrono::milliseconds;
    EXPECT_EQ(waits_, (std::vector<milliseconds>{milliseconds(2000), milliseconds(4000), milliseconds(8000)}));
    // The shell's own page never met the navigation hook; the retries did.
    EXPECT_EQ(navigations_.size(), hook_calls + 1 + 3);

    // Back: the next outage starts a new series.
    engine_.complete_navigation(true);
    ASSERT_TRUE(engine_.begin_navigation(app));
    engine_.complete_navigation(false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
    EXPECT_EQ(waits_.back(), milliseconds(2000));
}

// The shell's own page is loaded by a navigation the shell begins itself, and
// NavigationStarting names the URI given to Navigate
// (https://learn.microsoft.com/microsoft-edge/webview2/concepts/navigation-events).
// Only that navigation is taken for it: whatever else the engine may report in
// its place (the data: URL and about:blank of a document from a string,
// another page of the service) is judged like any navigation and never gets
// the shell's page.
TEST_F(WebViewShell, OnlyTheShellsOwnNavigationIsTakenForItsPage) {
    build();
    auto& record = engine_.record();
    const std::wstring app = wide(service_ + "/app");
    struct Case {
        const char* reported;
        std::optional<std::wstring> uri;  // nothing: the URI the shell gave
        bool goes_ahead;
        bool own_page;
    };
    const Case cases[] = {
        {"the URI given", std::nullopt, true, true},
        {"a data: URL", L"data:text/html;charset=utf-8;base64,PCFkb2N0eXBl", false, false},
        {"about:blank", L"about:blank", false, false},
        {"another service page", wide(service_ + "/other"), true, false},
    };
    for (const Case& c : cases) {
        record.navigate_reported_as.reset();
        ASSERT_TRUE(engine_.begin_navigation(app)) << c.reported;
        const std::size_t hook_calls = navigations_.size();
        const std::size_t navigations = record.navigations.size();
        record.navigate_reported_as = c.uri;
        engine_.complete_navigation(false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
        ASSERT_EQ(record.navigations.size(), navigations + 1) << c.reported;
        EXPECT_EQ(navigations_.size(), hook_calls + (c.own_page ? 0 : 1)) << c.reported;
        EXPECT_EQ(record.current_page, c.goes_ahead ? c.uri.value_or(app) : app) << c.reported;
        EXPECT_EQ(record.served_document.find(std::string(kUnreachableText)) != std::string::npos, c.own_page)
            << c.reported;
        // A later load of the failed URL is the network's again.
        record.navigate_reported_as.reset();
        ASSERT_TRUE(engine_.begin_navigation(app)) << c.reported;
        EXPECT_TRUE(record.served_document.empty()) << c.reported;
        run_wait();
    }
}

// The browser process takes the web view with it
// (https://learn.microsoft.com/microsoft-edge/webview2/concepts/process-related-events).
// Whether its environment still makes a controller or not, a new web view
// comes on the same window, from a new environment when the old one refuses.
TEST_F(WebViewShell, AnEndedBrowserProcessGetsANewWebViewFromTheEnvironmentOrANewOne) {
    build();
    auto& record = engine_.record();
    const std::wstring folder = record.user_data_folder;
    engine_.complete_navigation(true);
    const std::wstring app = wide(service_ + "/app");
    struct Case {
        const char* answer;
        bool environment_ends;
        int environments;
        int controllers;
    };
    const Case cases[] = {
        {"the environment makes a controller", false, 1, 2},
        {"the environment makes none", true, 2, 3},
    };
    for (const Case& c : cases) {
        record.environment_ends_with_browser = c.environment_ends;
        engine_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
        run_wait();
        ASSERT_TRUE(test::pump_messages_until([&] {
            return record.controllers_created == c.controllers && record.live_controller != 0 &&
                   record.navigations.back() == app && record.current_page == app;
        })) << c.answer;
        EXPECT_EQ(record.environments_created, c.environments) << c.answer;
        // A new environment is made as the first was: same folder, same schemes.
        EXPECT_EQ(record.user_data_folder, folder) << c.answer;
        EXPECT_EQ(record.schemes.size(), 2u * static_cast<std::size_t>(c.environments)) << c.answer;
        EXPECT_EQ(record.parent, handle()) << c.answer;
        EXPECT_FALSE(record.default_script_dialogs) << c.answer;
        EXPECT_EQ(record.bounds.right - record.bounds.left, to_physical(1280, window_dpi(handle()))) << c.answer;
        // The new web view has the window's hooks and the shell's schemes.
        EXPECT_FALSE(engine_.begin_navigation(L"https://elsewhere.example/")) << c.answer;
        const Response answer =
            engine_.fetch_from_top_document(L"vanto-ipc://localhost/plugin:notification%7Cpermission_state", "{}");
        EXPECT_EQ(answer.status, 200) << c.answer;
        EXPECT_EQ(window_->top_level_origin(), std::optional<std::string>(service_)) << c.answer;
        engine_.complete_navigation(true);
    }
}

}  // namespace
}  // namespace vanto::shell::win32
