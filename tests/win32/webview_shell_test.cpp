// The Win32 window shell on WebView2, driven through a stand-in engine: the
// roads from the window's properties to what the engine is asked, and from
// the engine's events back to the hooks, the asset origin and the bridge.

#include <gtest/gtest.h>

#include <shlobj.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "config/app_settings.h"
#include "config/asset_table.h"
#include "config/permission_table.h"
#include "shell/win32/page_scripts.h"
#include "shell/win32/win32_platform.h"
#include "stand_in/stand_in_engine.h"
#include "win32_test_support.h"

namespace vanto::shell::win32 {
namespace {

using test::stand_in::Engine;
using test::stand_in::Response;

std::wstring wide(const std::string& text) { return test::widen(text); }

class WebViewShell : public ::testing::Test {
protected:
    void SetUp() override {
        auto settings = config::build_app_settings(std::nullopt);
        ASSERT_TRUE(settings.ok()) << settings.error().message;
        settings_ = std::move(settings).value();
        service_ = settings_.service_origin;
        platform_ = std::make_unique<Win32Platform>(engine_.factory());
        ui_thread_ = ::GetCurrentThreadId();
        // The real permission decision for the caller the shell worked out;
        // an allowed call answers with the page it was judged as.
        ASSERT_TRUE(platform_
                        ->create_event_loop(settings_,
                                            [this](const CallerContext& caller, std::string_view command,
                                                   std::string_view) {
                                                command_threads_.push_back(::GetCurrentThreadId());
                                                const auto decision = config::decide_call(
                                                    settings_.permissions, command,
                                                    config::CallingPage{caller.window_label, caller.webview_label,
                                                                        caller.local, caller.url});
                                                if (!decision.allowed) return CommandReply{false, decision.refusal};
                                                return CommandReply{true, "\"" + caller.url + "\""};
                                            })
                        .ok());
    }
    void TearDown() override {
        if (window_) {
            if (auto native = std::dynamic_pointer_cast<NativeWindow>(window_); native && native->handle()) {
                ::DestroyWindow(native->handle());
            }
        }
        // The last window's end posts a quit message; it is not the next test's.
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }

    WindowProperties properties(std::string path = "/app") {
        WindowProperties props;
        props.label = "main";
        props.url = web::parse_url(service_ + path).value();
        props.title = "VANTO";
        props.page_script = "window.pageScript = 'PAGE SCRIPT';";
        props.inner_size = {1280, 820};
        props.min_inner_size = LogicalSize{880, 560};
        props.decorations = false;
        props.on_navigation = [this](const web::Url& url) {
            navigations_.emplace_back(url.href());
            navigation_threads_.push_back(::GetCurrentThreadId());
            const bool service = url.scheme() == "https" && url.origin() == service_;
            return service && url.path() != "/auth/google/start" ? NavigationDecision::allow : NavigationDecision::deny;
        };
        props.on_new_window = [this](const web::Url& url, NewWindowFeatures features) {
            new_windows_.emplace_back(url.href());
            features_handed_.push_back(features.platform_handles != nullptr);
            return NewWindowResponse::deny;
        };
        return props;
    }

    void build(std::string path = "/app") {
        auto built = platform_->build_window(properties(std::move(path)));
        ASSERT_TRUE(built.ok()) << built.error().message;
        window_ = *built;
    }

    HWND handle() const { return std::dynamic_pointer_cast<NativeWindow>(window_)->handle(); }

    Response call(const std::optional<std::wstring>& origin, const std::wstring& command = L"plugin:notification%7Cpermission_state",
                  const std::wstring& method = L"POST") {
        return engine_.request(L"vanto-ipc://localhost/" + command, method, origin, "{}");
    }

    Engine engine_;
    config::AppSettings settings_;
    std::string service_;
    std::unique_ptr<Win32Platform> platform_;
    std::shared_ptr<Window> window_;
    DWORD ui_thread_ = 0;
    std::vector<std::string> navigations_;
    std::vector<DWORD> navigation_threads_;
    std::vector<std::string> new_windows_;
    std::vector<bool> features_handed_;
    std::vector<DWORD> command_threads_;
};

TEST_F(WebViewShell, CreatesTheEnvironmentInTheUsersOwnFolderWithTheShellsSchemes) {
    build();
    const auto& record = engine_.record();
    EXPECT_EQ(record.environments_created, 1);
    PWSTR local = nullptr;
    ASSERT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local)));
    const std::wstring local_folder(local);
    ::CoTaskMemFree(local);
    EXPECT_EQ(record.user_data_folder, local_folder + L"\\" + wide(settings_.identifier));
    EXPECT_EQ(record.additional_arguments, L"");
    EXPECT_EQ(record.parent, handle());

    ASSERT_EQ(record.schemes.size(), 2u);
    EXPECT_EQ(record.schemes[0].name, L"vanto-asset");
    EXPECT_EQ(record.schemes[0].allowed_origins, std::vector<std::wstring>{wide(service_)});
    EXPECT_EQ(record.schemes[1].name, L"vanto-ipc");
    EXPECT_EQ(record.schemes[1].allowed_origins, std::vector<std::wstring>{L"*"});
    for (const auto& scheme : record.schemes) {
        EXPECT_TRUE(scheme.treat_as_secure);
        EXPECT_TRUE(scheme.has_authority);
    }
    ASSERT_EQ(record.filters.size(), 2u);
    EXPECT_EQ(record.filters[0].uri, L"vanto-asset:*");
    EXPECT_EQ(record.filters[1].uri, L"vanto-ipc:*");
    for (const auto& filter : record.filters) {
        EXPECT_EQ(filter.context, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        EXPECT_EQ(filter.sources, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
    }
}

TEST_F(WebViewShell, AddsThePageScriptOnceWrappedForTheTopLevelDocument) {
    build();
    const auto& scripts = engine_.record().document_scripts;
    ASSERT_EQ(scripts.size(), 1u);
    const std::string script = test::narrow(scripts[0]);
    EXPECT_EQ(script, window_document_script("window.pageScript = 'PAGE SCRIPT';"));
    EXPECT_NE(script.find("\n;if (window === window.top) {\n"), std::string::npos);
    EXPECT_LT(script.find("__VANTO_BRIDGE__"), script.find("PAGE SCRIPT"));
    EXPECT_EQ(script.find("PAGE SCRIPT"), script.rfind("PAGE SCRIPT"));
    EXPECT_EQ(script.substr(script.size() - 3), "\n}\n");
}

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

TEST_F(WebViewShell, TheAssetOriginAnswersEveryPathWithTheFallbackPage) {
    build();
    auto page = config::lookup_asset(settings_.assets, "/index.html");
    ASSERT_TRUE(page.ok());
    ASSERT_EQ(page->size(), 207u);
    struct Case {
        std::wstring uri;
        std::optional<std::wstring> origin;
        bool readable_by_origin;
    };
    const Case cases[] = {
        {L"vanto-asset://localhost/", std::nullopt, false},
        {L"vanto-asset://localhost/index.html", std::nullopt, false},
        {L"vanto-asset://localhost/app", wide(service_), true},
        {L"vanto-asset://localhost/a/b/c?q=1", L"https://elsewhere.example", false},
    };
    for (const Case& c : cases) {
        const Response response = engine_.request(c.uri, L"GET", c.origin);
        ASSERT_TRUE(response.answered) << test::narrow(c.uri);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, *page);
        EXPECT_NE(response.headers.find(L"Content-Type: text/html"), std::wstring::npos);
        EXPECT_EQ(response.headers.find(L"Content-Security-Policy"), std::wstring::npos);
        EXPECT_EQ(response.headers.find(L"Access-Control-Allow-Origin: " + wide(service_)) != std::wstring::npos,
                  c.readable_by_origin)
            << test::narrow(c.uri);
    }
}

// The caller is the frame whose origin the engine wrote on the call: the top
// document and a same-origin frame of the service alike, the shell's own page
// as local, any other frame refused.
TEST_F(WebViewShell, BridgeCallsAreJudgedByTheFrameThatMadeThem) {
    build();
    const std::string refused = "Command plugin:notification|permission_state not allowed by ACL";
    struct Case {
        const char* frame;
        std::optional<std::wstring> origin;
        std::wstring method;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"top document or same-origin frame", wide(service_), L"POST", 200, "\"" + service_ + "/\""},
        {"the shell's own page", L"vanto-asset://localhost", L"POST", 200, "\"vanto-asset://localhost/\""},
        {"frame of another site", L"https://elsewhere.example", L"POST", 400, refused},
        {"the service host over http", wide("http://" + settings_.service_host), L"POST", 400, refused},
        {"sandboxed frame (opaque origin)", L"null", L"POST", 400, refused},
        {"no origin (a plain load)", std::nullopt, L"POST", 400, "the bridge takes POST requests from page script only"},
        {"not a POST", wide(service_), L"GET", 400, "the bridge takes POST requests from page script only"},
    };
    for (const Case& c : cases) {
        const Response response = call(c.origin, L"plugin:notification%7Cpermission_state", c.method);
        ASSERT_TRUE(response.answered) << c.frame;
        EXPECT_EQ(response.status, c.status) << c.frame;
        EXPECT_EQ(response.body, c.body) << c.frame;
        if (c.origin) {
            EXPECT_NE(response.headers.find(L"Access-Control-Allow-Origin: " + *c.origin), std::wstring::npos) << c.frame;
        }
    }
    EXPECT_EQ(call(wide(service_), L"").body, "malformed bridge call");
    EXPECT_EQ(call(wide(service_), L"plugin:window%7Cset_title").body,
              "Command plugin:window|set_title not allowed by ACL");
    // Commands run on the pool, never on the user-interface thread.
    ASSERT_FALSE(command_threads_.empty());
    for (const DWORD thread : command_threads_) EXPECT_NE(thread, ui_thread_);
}

TEST_F(WebViewShell, ScriptsAndWindowRequestsFromAnyThreadRunInOrderOnTheUiThread) {
    build();
    std::thread([&] {
        EXPECT_TRUE(window_->eval("first()").ok());
        EXPECT_TRUE(window_->unminimize().ok());
        EXPECT_TRUE(window_->eval("second()").ok());
        EXPECT_TRUE(window_->show().ok());
        EXPECT_TRUE(window_->eval("third()").ok());
    }).join();
    const auto& executed = engine_.record().executed;
    ASSERT_TRUE(test::pump_messages_until([&] { return executed.size() == 3; }));
    EXPECT_EQ(executed[0].text, L"first()");
    EXPECT_EQ(executed[1].text, L"second()");
    EXPECT_EQ(executed[2].text, L"third()");
    for (const auto& script : executed) EXPECT_EQ(script.thread, ui_thread_);
}

TEST_F(WebViewShell, TheWebViewFillsTheClientAreaAndRestsWhileMinimized) {
    build();
    auto& record = engine_.record();
    const UINT dpi = window_dpi(handle());
    ASSERT_EQ(dpi, test::expected_dpi());
    const LONG width = to_physical(1280, dpi);
    const LONG height = to_physical(820, dpi);
    EXPECT_EQ(record.bounds.right - record.bounds.left, width);
    EXPECT_EQ(record.bounds.bottom - record.bounds.top, height);
    EXPECT_TRUE(record.visible);

    ::SetWindowPos(handle(), nullptr, 0, 0, to_physical(1000, dpi), to_physical(700, dpi), SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(record.bounds.right, to_physical(1000, dpi));
    EXPECT_EQ(record.bounds.bottom, to_physical(700, dpi));

    ASSERT_TRUE(window_->minimize().ok());
    ASSERT_TRUE(test::pump_messages_until([&] { return ::IsIconic(handle()) != FALSE; }));
    EXPECT_FALSE(record.visible);
    const int focus_before = record.focus_moves;
    bring_to_front(*window_);
    ASSERT_TRUE(test::pump_messages_until([&] { return record.visible && ::IsIconic(handle()) == FALSE; }));
    EXPECT_EQ(record.bounds.right, to_physical(1000, dpi));
    // The keyboard focus coming to the window goes on to the page.
    ::SetFocus(nullptr);
    ::SetFocus(handle());
    EXPECT_GT(record.focus_moves, focus_before);
}

// A move to a monitor of another scale: the window takes the rectangle the
// system suggests for it there, and the web view fills it. (Wine reports the
// old scale while the message is handled, so the rectangle stays above the
// minimum at the old scale.)
TEST_F(WebViewShell, AScaleChangeTakesTheSuggestedRectangleAndTheWebViewFollows) {
    build();
    const UINT next = window_dpi(handle()) == 96 ? 192 : 144;
    RECT suggested{40, 30, 40 + to_physical(1280, next), 30 + to_physical(820, next)};
    ::SendMessageW(handle(), WM_DPICHANGED, MAKEWPARAM(next, next), reinterpret_cast<LPARAM>(&suggested));
    RECT now{};
    ::GetWindowRect(handle(), &now);
    EXPECT_EQ(now.left, suggested.left);
    EXPECT_EQ(now.top, suggested.top);
    EXPECT_EQ(now.right, suggested.right);
    EXPECT_EQ(now.bottom, suggested.bottom);
    const RECT& bounds = engine_.record().bounds;
    EXPECT_EQ(bounds.right - bounds.left, to_physical(1280, next));
    EXPECT_EQ(bounds.bottom - bounds.top, to_physical(820, next));
}

TEST_F(WebViewShell, ClosingTheWindowClosesTheWebView) {
    build();
    ASSERT_TRUE(window_->close().ok());
    ASSERT_TRUE(test::pump_messages_until([&] { return engine_.record().closed; }));
    EXPECT_EQ(platform_->find_window("main"), nullptr);
    EXPECT_FALSE(window_->eval("late()").ok());
}

// Run only by the test below, as a process of its own: the shell's event loop
// ends the process, so it cannot run among the other tests.
TEST_F(WebViewShell, DISABLED_ChildClosesItsWindowFromTheLoop) {
    const char* marker = std::getenv("VANTO_CLOSE_MARKER");
    ASSERT_NE(marker, nullptr);
    build();
    platform_->run_event_loop([this, marker] {
        std::ofstream(marker, std::ios::binary) << "ready\n";
        (void)window_->close();
    });
}

TEST(WebViewShellProcess, ClosingTheLastWindowEndsTheProcessWithStatusZero) {
    const std::wstring marker = test::make_temporary_folder() + L"\\loop-ran";
    ASSERT_TRUE(::SetEnvironmentVariableW(L"VANTO_CLOSE_MARKER", marker.c_str()));
    test::ProcessEnd end = test::run_process(
        test::sibling_path(L"vanto_win32_tests.exe"),
        {L"--gtest_also_run_disabled_tests", L"--gtest_filter=WebViewShell.DISABLED_ChildClosesItsWindowFromTheLoop"});
    ::SetEnvironmentVariableW(L"VANTO_CLOSE_MARKER", nullptr);
    ASSERT_TRUE(end.ended) << "the process was still running";
    EXPECT_EQ(end.exit_code, 0u) << end.standard_error;
    // The loop ran and the close ended it, not the test program.
    EXPECT_EQ(test::read_file(marker), "ready\n");
}

}  // namespace
}  // namespace vanto::shell::win32
