// The shell on the stand-in engine (web_view_shell.h): top-level navigations, new windows, and what a frame may put at
// the top.

#include "web_view_shell.h"

namespace vanto::shell::win32 {
namespace {

TEST_F(WebViewShell, EveryTopLevelNavigationMeetsTheHookFirstAndADenyCancelsIt) {
    build();
    auto& record = engine_.record();
    const std::string app = service_ + "/app";
    ASSERT_EQ(record.navigations, std::vector<std::wstring>{wide(app)});
    ASSERT_EQ(navigations_, std::vector<std::string>{app});
    EXPECT_EQ(record.current_page, wide(app));

    struct Case {
        std::string uri;
        bool goes_ahead;
    };
    const Case cases[] = {
        {service_ + "/settings?tab=1", true},
        {service_ + "/auth/google/start", false},
        {"https://elsewhere.example/", false},
        {"http://" + settings_.service_host + "/app", false},
        {"not a url", false},
    };
    for (const Case& c : cases) {
        const std::wstring before = record.current_page;
        const std::size_t seen = navigations_.size();
        EXPECT_EQ(engine_.begin_navigation(wide(c.uri)), c.goes_ahead) << c.uri;
        EXPECT_EQ(record.current_page, c.goes_ahead ? wide(c.uri) : before) << c.uri;
        // What does not parse never reaches the hook, and is cancelled all the same.
        EXPECT_EQ(navigations_.size(), seen + (c.uri == "not a url" ? 0 : 1)) << c.uri;
    }
    for (const DWORD thread : navigation_threads_) EXPECT_EQ(thread, ui_thread_);
}

TEST_F(WebViewShell, AnInitialUrlTheHookDeniesNeverLoads) {
    build("/auth/google/start");
    EXPECT_EQ(engine_.record().navigations.size(), 1u);
    EXPECT_EQ(engine_.record().current_page, L"");
}

TEST_F(WebViewShell, NewWindowRequestsReachTheHookOnceAndOpenNothing) {
    build();
    const std::string targets[] = {service_ + "/help", "https://elsewhere.example/x", "about:blank"};
    for (const auto& target : targets) {
        // Handled, with the description released by the time the event returns.
        EXPECT_TRUE(engine_.request_new_window(wide(target))) << target;
    }
    EXPECT_EQ(new_windows_, std::vector<std::string>(std::begin(targets), std::end(targets)));
    EXPECT_EQ(features_handed_, std::vector<bool>(3, true));
    EXPECT_EQ(platform_->find_window("main"), window_);
}

// The main window as the shell itself builds it, with its real hooks: what a
// frame may try to put at the top level goes nowhere; the service's own
// blob: documents load.
TEST_F(WebViewShell, TheMainWindowsOwnHooksKeepTheTopLevelOnTheService) {
    auto core = start_main_window();
    ASSERT_TRUE(window_);
    auto& record = engine_.record();
    const std::wstring app_page = wide(service_ + "/app");
    ASSERT_EQ(record.current_page, app_page);
    struct Case {
        std::string uri;
        bool goes_ahead;
    };
    const Case cases[] = {
        {service_ + "/settings", true},
        {"blob:" + service_ + "/6f1e0c2a", true},
        {"blob:https://elsewhere.example/6f1e0c2a", false},
        {"blob:null/6f1e0c2a", false},
        {"about:blank", false},
        {"about:srcdoc", false},
        {"data:text/html,<script>steal()</script>", false},
        {"vanto-asset://localhost/", false},
        {"javascript:alert(1)", false},
    };
    for (const Case& c : cases) {
        const std::wstring before = record.current_page;
        EXPECT_EQ(engine_.begin_navigation(wide(c.uri)), c.goes_ahead) << c.uri;
        EXPECT_EQ(record.current_page, c.goes_ahead ? wide(c.uri) : before) << c.uri;
    }
    // A completed sign-in: the window is asked where it is before the
    // exchange script runs, and a document of another origin gets no code.
    const shell::AppHandle app = core->handle();
    const std::string code(24, 'c');
    const std::pair<std::wstring, bool> shown[] = {{L"https://elsewhere.example/app", false}, {app_page, true}};
    for (const auto& [document, gets_code] : shown) {
        app.state<signin::Login>().replace_pending(signin::PendingSignIn{std::string(43, 'v'), "/next"});
        record.current_page = document;
        const std::size_t before = record.executed.size();
        signin::complete_sign_in(app, {*web::parse_url("vanto://auth?code=" + code)});
        ASSERT_TRUE(test::pump_messages_until([&] { return record.executed.size() > before; }));
        EXPECT_EQ(record.executed.back().text.find(wide(code)) != std::wstring::npos, gets_code)
            << test::narrow(document);
    }
    // The frame script that keeps other origins' frames from holding the
    // window with dialogs is in every frame, ahead of the page's scripts.
    ASSERT_EQ(record.document_scripts.size(), 2u);
    EXPECT_NE(record.document_scripts[0].find(wide(service_)), std::wstring::npos);
    EXPECT_NE(record.document_scripts[0].find(L"userActivation"), std::wstring::npos);
}

// A frame may send the top to about:blank or about:srcdoc. NavigationStarting
// is raised for it and Cancel stops it
// (https://learn.microsoft.com/microsoft-edge/webview2/concepts/navigation-events);
// runtimes before about: navigations became cancellable load it all the same.
// Either way, whatever commits at the top outside the service brings the last
// service page back at once.
TEST_F(WebViewShell, WhateverCommitsAtTheTopOutsideTheServiceBringsTheServicePageBack) {
    auto core = start_main_window();
    ASSERT_TRUE(window_);
    auto& record = engine_.record();
    engine_.complete_navigation(true);
    const std::wstring settings_page = wide(service_ + "/settings");
    ASSERT_TRUE(engine_.begin_navigation(settings_page));
    engine_.complete_navigation(true);
    EXPECT_TRUE(waits_.empty());
    struct Case {
        const char* answer;
        bool cancel_ignored;
        std::wstring uri;
    };
    const Case cases[] = {
        {"cancelled", false, L"about:blank"},
        {"cancelled", false, L"about:srcdoc"},
        {"loaded all the same", true, L"about:blank"},
        {"loaded all the same", true, L"about:srcdoc"},
    };
    for (const Case& c : cases) {
        record.about_cancel_ignored = c.cancel_ignored;
        const std::size_t waits = waits_.size();
        const bool loaded = engine_.begin_navigation(c.uri);
        EXPECT_EQ(loaded, c.cancel_ignored) << c.answer << " " << test::narrow(c.uri);
        if (!loaded) {
            // What was cancelled completes as a failure, and nothing changed at the top.
            engine_.complete_navigation(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
            EXPECT_EQ(waits_.size(), waits) << c.answer;
            EXPECT_EQ(record.current_page, settings_page) << c.answer;
            continue;
        }
        EXPECT_EQ(record.current_page, c.uri);
        engine_.complete_navigation(true);
        ASSERT_EQ(waits_.size(), waits + 1) << c.answer;
        EXPECT_EQ(waits_.back(), std::chrono::milliseconds(0));
        run_wait();
        EXPECT_EQ(record.current_page, settings_page) << c.answer;
        engine_.complete_navigation(true);
        // The service's page back at the top is left alone.
        EXPECT_EQ(waits_.size(), waits + 1) << c.answer;
    }
}

}  // namespace
}  // namespace vanto::shell::win32
