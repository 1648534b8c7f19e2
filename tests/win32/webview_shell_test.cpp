// The Win32 window shell on WebView2, driven through a stand-in engine: the
// roads from the window's properties to what the engine is asked, and from
// the engine's events back to the hooks, the asset origin and the bridge.

#include <gtest/gtest.h>

#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/run.h"
#include "config/app_settings.h"
#include "config/asset_table.h"
#include "config/permission_table.h"
#include "embedded/shell_bridge_page_js.h"
#include "shell/rules/offline_page.h"
#include "shell/rules/permission_desk.h"
#include "shell/rules/state_file.h"
#include "shell/rules/window_state.h"
#include "shell/win32/context_menu.h"
#include "shell/win32/full_screen.h"
#include "shell/win32/keys.h"
#include "shell/win32/own_page_window.h"
#include "shell/win32/page_scripts.h"
#include "signin/login.h"
#include "signin/sign_in_completion.h"
#include "shell/win32/platform.h"
#include "stand_in/stand_in_engine.h"
#include "taskbar_stand_in.h"
#include "toast_stand_in.h"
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
        // The clock moves when a test moves it; a wait is kept until a test runs it.
        WebViewSystem system;
        system.now = [this] { return now_; };
        system.later = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            waits_.push_back(delay);
            waiting_ = std::move(work);
        };
        system.show_dialog = [this](HWND owner, const ScriptDialog& dialog) {
            dialogs_.push_back(dialog);
            dialog_owners_.push_back(owner);
            dialog_threads_.push_back(::GetCurrentThreadId());
            return dialog_answer_;
        };
        system.ask_unresponsive = [this](HWND owner, const std::wstring&) {
            unresponsive_owners_.push_back(owner);
            return unresponsive_choice_;
        };
        downloads_ = test::make_temporary_folder();
        system.downloads_folder = [this] { return std::optional<std::wstring>(downloads_); };
        system.ask_permission = [this](HWND owner, const std::wstring& question) {
            prompts_.push_back(question);
            dialog_owners_.push_back(owner);
            dialog_threads_.push_back(::GetCurrentThreadId());
            return prompt_answer_;
        };
        system.taskbar = [this] { return test::make_stand_in_taskbar(taskbar_); };
        platform_->use_web_view_system(std::move(system));
        // The real permission decision for the caller the shell worked out;
        // an allowed call answers with the page it was judged as.
        ASSERT_TRUE(platform_
                        ->create_event_loop(settings_,
                                            [this](const CallerContext& caller, std::string_view command,
                                                   std::string_view) {
                                                {
                                                    const std::lock_guard<std::mutex> lock(commands_mutex_);
                                                    command_threads_.push_back(::GetCurrentThreadId());
                                                }
                                                // Held on the worker until a test lets the calls go.
                                                if (hold_calls_) ::WaitForSingleObject(calls_released_, 30000);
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
        ::SetEvent(calls_released_);
        if (window_) {
            if (auto native = std::dynamic_pointer_cast<MainWindow>(window_); native && native->handle()) {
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
        props.frame_script = "window.frameScript = 'FRAME SCRIPT';";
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

    HWND handle() const { return std::dynamic_pointer_cast<MainWindow>(window_)->handle(); }

    // The shell's state file, in the user's own folder beside the engine's data.
    std::wstring state_file() const {
        PWSTR local = nullptr;
        (void)::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local);
        std::wstring file = std::wstring(local != nullptr ? local : L"") + L"\\" + wide(settings_.identifier) + L"\\state";
        ::CoTaskMemFree(local);
        return file;
    }
    // The main window as the shell builds it: its size, place and zoom kept in `kept` (none: no file).
    void build_keeping(const StateEntries& kept) {
        ::DeleteFileW(state_file().c_str());
        if (!kept.empty()) {
            ASSERT_TRUE(write_state_file(state_file(), kept).ok());
        }
        auto props = properties();
        props.keeps_state = true;
        auto built = platform_->build_window(std::move(props));
        ASSERT_TRUE(built.ok()) << built.error().message;
        window_ = *built;
    }

    // The main window as the shell itself builds it, with its real hooks.
    std::unique_ptr<shell::ShellCore> start_main_window() {
        auto core = app::start_up(*platform_);
        core->on_event_loop_ready();
        window_ = platform_->find_window("main");
        return core;
    }

    // The window with its first page loaded, then the service's settings page.
    std::wstring build_and_show_settings() {
        build();
        engine_.complete_navigation(true);
        const std::wstring settings_page = wide(service_ + "/settings");
        EXPECT_TRUE(engine_.begin_navigation(settings_page));
        engine_.complete_navigation(true);
        return settings_page;
    }

    Response call(const std::optional<std::wstring>& origin, const std::wstring& command = L"plugin:notification%7Cpermission_state",
                  const std::wstring& method = L"POST") {
        return engine_.request(L"vanto-ipc://localhost/" + command, method, origin, "{}");
    }

    // Runs what waits, as the timer would once its delay had passed.
    void run_wait() {
        auto work = std::exchange(waiting_, nullptr);
        ASSERT_TRUE(work) << "nothing waits";
        work();
    }

    Engine engine_;
    std::chrono::milliseconds now_{1'000'000};
    std::vector<std::chrono::milliseconds> waits_;
    std::function<void()> waiting_;
    std::vector<ScriptDialog> dialogs_;
    std::vector<HWND> dialog_owners_;
    std::vector<DWORD> dialog_threads_;
    ScriptDialogAnswer dialog_answer_{true, L"typed"};
    std::vector<std::wstring> prompts_;
    PromptAnswer prompt_answer_ = PromptAnswer::block;
    std::shared_ptr<test::TaskbarRecord> taskbar_ = std::make_shared<test::TaskbarRecord>();
    std::vector<HWND> unresponsive_owners_;
    UnresponsiveChoice unresponsive_choice_ = UnresponsiveChoice::wait;
    std::wstring downloads_;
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
    std::mutex commands_mutex_;
    std::atomic<bool> hold_calls_{false};
    HANDLE calls_released_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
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
    ASSERT_EQ(record.filters.size(), 3u);
    EXPECT_EQ(record.filters[0].uri, L"vanto-asset:*");
    EXPECT_EQ(record.filters[1].uri, L"vanto-ipc:*");
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(record.filters[i].context, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        EXPECT_EQ(record.filters[i].sources, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
    }
    // The service's documents, and nothing else of it, pass the shell on their way.
    EXPECT_EQ(record.filters[2].uri, wide(service_) + L"/*");
    EXPECT_EQ(record.filters[2].context, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
    EXPECT_EQ(record.filters[2].sources, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
    // A service page the shell did not ask for goes to the network.
    EXPECT_EQ(record.current_page, wide(service_ + "/app"));
    EXPECT_TRUE(record.served_document.empty());
}

TEST_F(WebViewShell, AddsThePageScriptOnceWrappedForTheTopLevelDocument) {
    build();
    const auto& scripts = engine_.record().document_scripts;
    ASSERT_EQ(scripts.size(), 2u);
    // The frame script first, as it is, for every frame.
    EXPECT_EQ(test::narrow(scripts[0]), "window.frameScript = 'FRAME SCRIPT';");
    const std::string script = test::narrow(scripts[1]);
    // The bridge's page library and then the page script, both inside one test of the top-level document.
    EXPECT_EQ(script,
              "// VANTO desktop: the scripts inside run in the top-level document only; in a frame this defines "
              "nothing.\n;if (window === window.top) {\n" +
                  std::string(embedded::shell_bridge_page_js_text()) + "\nwindow.pageScript = 'PAGE SCRIPT';\n\n}\n");
    EXPECT_NE(script.find("\n;if (window === window.top) {\n"), std::string::npos);
    EXPECT_LT(script.find("__VANTO_BRIDGE__"), script.find("PAGE SCRIPT"));
    EXPECT_EQ(script.find("PAGE SCRIPT"), script.rfind("PAGE SCRIPT"));
    EXPECT_EQ(script.substr(script.size() - 3), "\n}\n");
}

// The engine applies a page script asynchronously: a document created before
// its completion reported goes without it. The first page, and the page a new
// web view reloads after the browser process ended, wait for every script.
TEST_F(WebViewShell, NothingLoadsUntilEveryPageScriptHasReported) {
    build();
    auto& record = engine_.record();
    const std::wstring app = wide(service_ + "/app");
    ASSERT_EQ(record.navigations, std::vector<std::wstring>{app});
    EXPECT_EQ(record.scripts_pending, 0);
    EXPECT_EQ(record.documents_without_scripts, 0);

    engine_.complete_navigation(true);
    engine_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    run_wait();
    ASSERT_TRUE(test::pump_messages_until([&] { return record.navigations.size() == 2; }));
    EXPECT_EQ(record.navigations.back(), app);
    EXPECT_EQ(record.controllers_created, 2);
    EXPECT_EQ(record.document_scripts.size(), 4u);
    EXPECT_EQ(record.documents_without_scripts, 0);
}

TEST_F(WebViewShell, APageScriptTheEngineRefusesIsAStartUpFailure) {
    engine_.record().script_failure = E_FAIL;
    auto built = platform_->build_window(properties());
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error().message, "the web view did not take the page script (0x80004005)");
    EXPECT_TRUE(engine_.record().navigations.empty());
    EXPECT_EQ(platform_->find_window("main"), nullptr);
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

TEST_F(WebViewShell, TheWebViewFillsTheClientAreaInsideTheResizeBorderAndRestsWhileMinimized) {
    build();
    auto& record = engine_.record();
    const UINT dpi = window_dpi(handle());
    ASSERT_EQ(dpi, test::expected_dpi());
    const LONG border = resize_border(dpi, system_frame_metrics());
    ASSERT_GE(border, 2);
    const auto expect_inset = [&](LONG width, LONG height) {
        EXPECT_EQ(record.bounds.left, border);
        EXPECT_EQ(record.bounds.top, border);
        EXPECT_EQ(record.bounds.right, width - border);
        EXPECT_EQ(record.bounds.bottom, height - border);
    };
    expect_inset(to_physical(1280, dpi), to_physical(820, dpi));
    EXPECT_TRUE(record.visible);

    ::SetWindowPos(handle(), nullptr, 0, 0, to_physical(1000, dpi), to_physical(700, dpi), SWP_NOMOVE | SWP_NOZORDER);
    expect_inset(to_physical(1000, dpi), to_physical(700, dpi));

    ASSERT_TRUE(window_->minimize().ok());
    ASSERT_TRUE(test::pump_messages_until([&] { return ::IsIconic(handle()) != FALSE; }));
    EXPECT_FALSE(record.visible);
    const int focus_before = record.focus_moves;
    bring_to_front(*window_);
    ASSERT_TRUE(test::pump_messages_until([&] { return record.visible && ::IsIconic(handle()) == FALSE; }));
    expect_inset(to_physical(1000, dpi), to_physical(700, dpi));
    // The keyboard focus coming to the window goes on to the page.
    ::SetFocus(nullptr);
    ::SetFocus(handle());
    EXPECT_GT(record.focus_moves, focus_before);
}

// The engine's child windows take the pointer wherever they lie, so the
// window's edges stay free of them while it can be resized: there the window
// itself is asked, and answers with the edge; inside, the page has the
// pointer. A maximized window has no edges to keep.
TEST_F(WebViewShell, TheWindowsEdgesResizeAboveTheWebViewAtTheDisplaysScale) {
    build();
    const HWND window = handle();
    const HWND content = engine_.record().content_window;
    ASSERT_NE(content, nullptr);
    const LONG border = resize_border(window_dpi(window), system_frame_metrics());
    RECT client{};
    ::GetClientRect(window, &client);
    const LONG right = client.right - 1;
    const LONG bottom = client.bottom - 1;
    const LONG middle_x = client.right / 2;
    const LONG middle_y = client.bottom / 2;
    // Which window the pointer at `at` (client coordinates) reaches, and what
    // the window answers when it is the one asked.
    const auto pointer_at = [&](POINT at) -> std::pair<HWND, LRESULT> {
        const HWND taker = ::ChildWindowFromPointEx(window, at, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
        POINT on_screen = at;
        ::ClientToScreen(window, &on_screen);
        return {taker, ::SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(on_screen.x, on_screen.y))};
    };
    struct Case {
        POINT at;
        LRESULT edge;  // HTCLIENT: the page's
    };
    const Case cases[] = {
        {{0, middle_y}, HTLEFT},
        {{border - 1, middle_y}, HTLEFT},
        {{right, middle_y}, HTRIGHT},
        {{right - border + 1, middle_y}, HTRIGHT},
        {{middle_x, 0}, HTTOP},
        {{middle_x, border - 1}, HTTOP},
        {{middle_x, bottom}, HTBOTTOM},
        {{0, 0}, HTTOPLEFT},
        {{right, 0}, HTTOPRIGHT},
        {{0, bottom}, HTBOTTOMLEFT},
        {{right, bottom}, HTBOTTOMRIGHT},
        {{border, middle_y}, HTCLIENT},
        {{middle_x, border}, HTCLIENT},
        {{middle_x, middle_y}, HTCLIENT},
        {{right - border, bottom - border}, HTCLIENT},
    };
    for (const Case& c : cases) {
        const auto [taker, hit] = pointer_at(c.at);
        if (c.edge == HTCLIENT) {
            EXPECT_EQ(taker, content) << c.at.x << "," << c.at.y;
        } else {
            EXPECT_EQ(taker, window) << c.at.x << "," << c.at.y;
            EXPECT_EQ(hit, c.edge) << c.at.x << "," << c.at.y;
        }
    }

    ASSERT_TRUE(window_->toggle_maximize().ok());
    ASSERT_TRUE(test::pump_messages_until([&] { return ::IsZoomed(window) != FALSE; }));
    ::GetClientRect(window, &client);
    const RECT& bounds = engine_.record().bounds;
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.right, client.right);
    EXPECT_EQ(bounds.bottom, client.bottom);
    EXPECT_EQ(pointer_at({0, 0}).first, content);
}

// What the sign-in completion asks before the exchange script runs: the
// origin of the document at the top, from any thread.
TEST_F(WebViewShell, TellsTheOriginOfTheTopLevelDocument) {
    build();
    auto& record = engine_.record();
    struct Case {
        std::wstring source;
        std::string origin;
    };
    const Case cases[] = {
        {wide(service_ + "/app?x=1"), service_},
        {L"https://elsewhere.example/page", "https://elsewhere.example"},
        {wide("blob:" + service_ + "/0b9f3c"), service_},
        {L"blob:https://elsewhere.example/0b9f3c", "https://elsewhere.example"},
        {L"about:blank", "null"},
        {L"data:text/html,<p>x", "null"},
        {L"vanto-asset://localhost/", "null"},
    };
    for (const Case& c : cases) {
        record.current_page = c.source;
        EXPECT_EQ(window_->top_level_origin(), std::optional<std::string>(c.origin)) << test::narrow(c.source);
        // From another thread the question waits for the window's own.
        std::optional<std::string> asked;
        std::atomic<bool> done{false};
        std::thread asker([&] {
            asked = window_->top_level_origin();
            done = true;
        });
        EXPECT_TRUE(test::pump_messages_until([&] { return done.load(); }));
        asker.join();
        EXPECT_EQ(asked, std::optional<std::string>(c.origin)) << test::narrow(c.source);
    }
    ASSERT_TRUE(window_->close().ok());
    ASSERT_TRUE(test::pump_messages_until([&] { return engine_.record().closed; }));
    EXPECT_EQ(window_->top_level_origin(), std::nullopt);
}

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
    const UINT dpi = window_dpi(handle());
    EXPECT_EQ(record.bounds.right - record.bounds.left,
              to_physical(1280, dpi) - 2 * resize_border(dpi, system_frame_metrics()));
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

// A page's calls past the 64 being served wait their turn and are all answered; only a call past 10,000 waiting
// ones, or past 64 MiB of waiting arguments, is refused at once.
TEST_F(WebViewShell, PageCallsPastThoseBeingServedWaitAndOnlyCallsPastTheQueueAreRefused) {
    build();
    const std::wstring command = L"vanto-ipc://localhost/plugin:notification%7Cpermission_state";
    const auto start = [&](const std::string& body) { return engine_.start_request(command, L"POST", wide(service_), body); };
    const auto refused_at_once = [&](std::size_t call) {
        const auto answer = engine_.answer_of(call);
        return answer && answer->status == 400 && answer->body == "too many calls to the shell at once";
    };
    const auto all_answered = [&](const std::vector<std::size_t>& calls) {
        return test::pump_messages_until([&] {
            for (const std::size_t call : calls) {
                if (!engine_.answer_of(call)) return false;
            }
            return true;
        }, 120000);
    };
    struct Case {
        const char* name;
        std::size_t waiting;      // calls that fit in the queue behind the 64 served
        std::size_t body_bytes;   // the arguments of each waiting call
    };
    // "plugin:notification|permission_state" is 36 bytes: 64 waiting calls of 1,048,000 bytes of arguments hold
    // 67,074,304 bytes, and a 65th would pass 67,108,864.
    const Case cases[] = {{"by count", 10000, 2}, {"by bytes", 64, 1048000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::ResetEvent(calls_released_);
        hold_calls_ = true;
        std::vector<std::size_t> calls;
        for (int i = 0; i < 64; ++i) calls.push_back(start("{}"));
        for (std::size_t i = 0; i < c.waiting; ++i) calls.push_back(start(std::string(c.body_bytes, ' ')));
        const std::size_t past = start(std::string(c.body_bytes, ' '));
        EXPECT_TRUE(refused_at_once(past));
        for (const std::size_t call : {calls.front(), calls[63], calls[64], calls.back()}) {
            EXPECT_FALSE(engine_.answer_of(call)) << "call " << call << " is answered while the calls are held";
        }
        hold_calls_ = false;
        ::SetEvent(calls_released_);
        ASSERT_TRUE(all_answered(calls));
        std::size_t ok = 0;
        for (const std::size_t call : calls) ok += engine_.answer_of(call)->status == 200 ? 1 : 0;
        EXPECT_EQ(ok, calls.size());
        // With the queue empty again a call is served at once.
        EXPECT_EQ(engine_.request(command, L"POST", wide(service_), "{}").status, 200);
    }
}

// Page dialogs come to the shell: one after another as the user asks, but a
// quick run is cut short and answered as dismissed; "leave this page?" is
// never held back.
TEST_F(WebViewShell, PageDialogsOpenOnTheWindowUntilAQuickRunIsCutShort) {
    build();
    EXPECT_FALSE(engine_.record().default_script_dialogs);
    struct Case {
        COREWEBVIEW2_SCRIPT_DIALOG_KIND kind;
        std::chrono::milliseconds after;
        ScriptDialogAnswer user;
        bool shown;
        bool accepted;
        std::wstring result;
    };
    using std::chrono::seconds;
    const Case cases[] = {
        {COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, seconds(60), {true, L""}, true, true, L""},
        {COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, seconds(1), {true, L"typed"}, true, true, L"typed"},
        {COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, seconds(1), {true, L""}, false, false, L""},
        {COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, seconds(1), {true, L"typed"}, false, false, L""},
        {COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD, seconds(1), {true, L""}, true, true, L""},
        {COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, seconds(1), {true, L""}, false, false, L""},
        // A quiet while, and the page may ask again; the user may say no.
        {COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, seconds(11), {false, L""}, true, false, L""},
        {COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, seconds(1), {false, L"typed"}, true, false, L""},
    };
    int index = 0;
    for (const Case& c : cases) {
        now_ += c.after;
        dialog_answer_ = c.user;
        const std::size_t shown_before = dialogs_.size();
        const auto outcome = engine_.open_dialog(c.kind, L"message " + std::to_wstring(index), L"default");
        EXPECT_TRUE(outcome.raised) << index;
        EXPECT_TRUE(outcome.answered) << index;
        EXPECT_EQ(dialogs_.size(), shown_before + (c.shown ? 1 : 0)) << index;
        EXPECT_EQ(outcome.accepted, c.accepted) << index;
        EXPECT_EQ(outcome.result_text, c.result) << index;
        if (c.shown) {
            EXPECT_EQ(dialogs_.back().kind, c.kind);
            EXPECT_EQ(dialogs_.back().message, L"message " + std::to_wstring(index));
            EXPECT_EQ(dialogs_.back().default_text, L"default");
            EXPECT_EQ(dialogs_.back().title, L"VANTO");
        }
        ++index;
    }
    for (const HWND owner : dialog_owners_) EXPECT_EQ(owner, handle());
    for (const DWORD thread : dialog_threads_) EXPECT_EQ(thread, ui_thread_);
}

// A dialog the service's page opens for the user's own press comes with the window's secret mark at the end of its
// text (the frame script puts it there): it opens whatever run the page is in, and the user never sees the mark. The
// mark on a dialog of another origin's frame counts for nothing.
TEST_F(WebViewShell, ADialogForTheUsersPressOpensWhateverTheRunAndItsMarkIsTakenOff) {
    auto props = properties();
    props.frame_script = "window.frameScript = '__VANTO_ACTIVATION_MARK__';";
    auto built = platform_->build_window(std::move(props));
    ASSERT_TRUE(built.ok()) << built.error().message;
    window_ = *built;
    const auto& scripts = engine_.record().document_scripts;
    ASSERT_FALSE(scripts.empty());
    const std::wstring prefix = L"window.frameScript = '";
    ASSERT_EQ(scripts[0].rfind(prefix, 0), 0u);
    const std::wstring mark = scripts[0].substr(prefix.size(), scripts[0].size() - prefix.size() - 2);
    // A random secret of 16 bytes, written out, that fits in the script's string literal.
    ASSERT_EQ(mark.size(), 33u) << test::narrow(mark);
    EXPECT_EQ(mark.find_first_not_of(L"#0123456789abcdef"), std::wstring::npos) << test::narrow(mark);

    const std::wstring page = wide(service_) + L"/app";
    const std::wstring frame = L"https://ads.example/frame";
    struct Case {
        std::wstring message;
        std::wstring uri;
        bool shown;
    };
    const Case cases[] = {
        // The page's own run: two dialogs, then refused.
        {L"one", page, true},
        {L"two", page, true},
        {L"three", page, false},
        // The user's presses: each dialog opens, however many.
        {L"Delete this item?" + mark, page, true},
        {L"Delete that item?" + mark, page, true},
        {L"And this one?" + mark, page, true},
        // A frame of another origin that got hold of a mark gets nothing for it, and nobody sees it.
        {L"from the frame" + mark, frame, false},
        // Nor does the page by repeating its own message.
        {L"four", page, false},
    };
    for (const Case& c : cases) {
        now_ += std::chrono::milliseconds(500);
        const std::size_t shown_before = dialogs_.size();
        const auto outcome = engine_.open_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, c.message, L"", c.uri);
        EXPECT_TRUE(outcome.answered) << test::narrow(c.message);
        EXPECT_EQ(dialogs_.size(), shown_before + (c.shown ? 1 : 0)) << test::narrow(c.message);
        if (c.shown) {
            EXPECT_EQ(dialogs_.back().message.find(L'#'), std::wstring::npos) << test::narrow(dialogs_.back().message);
        }
    }
}

// A download is saved when it is the service's own file (a URL of the
// service, a blob: URL of a service document), or when the navigation it came
// from shows the service's document or the user's own click started it; under
// a safe name of its own in the Downloads folder that replaces nothing, and
// the user is told where it went. DownloadStarting names no initiator
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2_4#add_downloadstarting),
// and whether an <a download> click raises NavigationStarting or
// FrameNavigationStarting first is not documented
// (https://learn.microsoft.com/microsoft-edge/webview2/concepts/navigation-events):
// the service's own file is saved either way.
TEST_F(WebViewShell, DownloadsAreJudgedNamedWithoutReplacingAndAnnounced) {
    test::StandInToasts toasts;
    platform_->use_activation_factories(toasts.factories());
    std::mutex clicks_lock;
    std::vector<std::int32_t> clicks;
    ASSERT_TRUE(platform_
                    ->start_notifications("org.vanto.download-test",
                                          [&](const ActivationReport& report) {
                                              std::lock_guard hold(clicks_lock);
                                              clicks.push_back(report.data ? report.data->id : -1);
                                          })
                    .ok());
    build();
    // A file of the user's that a download of the same name must not replace.
    std::ofstream(test::narrow(downloads_ + L"\\notes.txt"), std::ios::binary) << "mine";

    const std::wstring elsewhere = L"https://elsewhere.example/frame";
    const std::wstring suggested = L"C:\\Users\\someone\\Downloads\\";
    struct Case {
        const char* what;
        std::wstring uri;
        std::wstring suggested_name;
        bool frame;  // started by a sub-frame's navigation, else by the top document's
        std::wstring referer;
        bool user;
        std::optional<std::wstring> saved_as;  // nothing: refused
    };
    const Case cases[] = {
        {"service attachment", wide(service_ + "/files/1"), L"notes.txt", false, wide(service_ + "/app"), false,
         L"notes (1).txt"},
        {"service blob", wide("blob:" + service_ + "/5e1f"), L"..\\..\\.bashrc", false, L"", false, L"bashrc"},
        {"foreign frame, no click", L"https://elsewhere.example/x.txt", L"notes.txt", true, elsewhere, false,
         std::nullopt},
        {"foreign blob, no click", L"blob:https://elsewhere.example/5e1f", L"notes.txt", true, L"", false,
         std::nullopt},
        {"unknown start", L"https://elsewhere.example/y.txt", L"y.txt", false, L"", false, std::nullopt},
        {"foreign frame, the user's click", L"https://elsewhere.example/z.txt", L"notes.txt", true, elsewhere, true,
         L"notes (2).txt"},
        {"service link, no navigation raised", wide(service_ + "/files/2"), L"report.pdf", false, L"", false,
         L"report.pdf"},
        {"service link, a frame's navigation", wide(service_ + "/files/3"), L"report.pdf", true, elsewhere, false,
         L"report (1).pdf"},
        {"service document's data: URL", L"data:text/plain,made", L"made.txt", true, wide(service_ + "/app"), false,
         L"made.txt"},
        {"data: URL, no navigation raised", L"data:text/plain,unknown", L"made.txt", false, L"", false, std::nullopt},
        {"foreign data: URL, no click", L"data:text/plain,foreign", L"made.txt", true, elsewhere, false, std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.frame) {
            engine_.begin_frame_navigation(c.uri, c.referer, c.user);
        } else if (!c.referer.empty()) {
            ASSERT_TRUE(engine_.begin_navigation(c.uri, c.referer, c.user)) << c.what;
        }
        const auto outcome = engine_.start_download(c.uri, suggested + c.suggested_name);
        EXPECT_TRUE(outcome.handled) << c.what;
        EXPECT_EQ(outcome.cancelled, !c.saved_as) << c.what;
        if (!c.saved_as) continue;
        EXPECT_EQ(outcome.path, downloads_ + L"\\" + *c.saved_as) << c.what;
        // The engine writes the file; the next download sees it there.
        std::ofstream(test::narrow(outcome.path), std::ios::binary) << "downloaded";
        const std::size_t before = toasts.shown_count();
        engine_.complete_download();
        ASSERT_TRUE(test::pump_messages_until([&] { return toasts.shown_count() == before + 1; })) << c.what;
        const std::string notice = test::narrow(toasts.shown_xml(before));
        EXPECT_NE(notice.find(test::narrow(*c.saved_as)), std::string::npos) << notice;
        EXPECT_NE(notice.find(test::narrow(downloads_)), std::string::npos) << notice;
    }
    EXPECT_EQ(test::read_file(downloads_ + L"\\notes.txt"), "mine");
    // A click on a notice reaches no page; the page's own notification,
    // clicked after it, is the one reported.
    toasts.play(0, test::ToastOutcome::click);
    ASSERT_TRUE(platform_->show_notification(Notification{7, "page", "body"}).ok());
    toasts.play(toasts.shown_count() - 1, test::ToastOutcome::click);
    ASSERT_TRUE(test::pump_messages_until([&] {
        std::lock_guard hold(clicks_lock);
        return !clicks.empty();
    }));
    std::lock_guard hold(clicks_lock);
    EXPECT_EQ(clicks, std::vector<std::int32_t>{7});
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
        const UINT dpi = window_dpi(handle());
        EXPECT_EQ(record.bounds.right - record.bounds.left,
                  to_physical(1280, dpi) - 2 * resize_border(dpi, system_frame_metrics()))
            << c.answer;
        // The new web view has the window's hooks and the shell's schemes.
        EXPECT_FALSE(engine_.begin_navigation(L"https://elsewhere.example/")) << c.answer;
        const Response answer =
            engine_.fetch_from_top_document(L"vanto-ipc://localhost/plugin:notification%7Cpermission_state", "{}");
        EXPECT_EQ(answer.status, 200) << c.answer;
        EXPECT_EQ(window_->top_level_origin(), std::optional<std::string>(service_)) << c.answer;
        engine_.complete_navigation(true);
    }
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
    // The web view keeps the resize border free at the scale the window has now.
    const LONG border = 2 * resize_border(window_dpi(handle()), system_frame_metrics());
    const RECT& bounds = engine_.record().bounds;
    EXPECT_EQ(bounds.right - bounds.left, to_physical(1280, next) - border);
    EXPECT_EQ(bounds.bottom - bounds.top, to_physical(820, next) - border);
}

TEST_F(WebViewShell, ClosingTheWindowClosesTheWebView) {
    build();
    ASSERT_TRUE(window_->close().ok());
    ASSERT_TRUE(test::pump_messages_until([&] { return engine_.record().closed; }));
    EXPECT_EQ(platform_->find_window("main"), nullptr);
    EXPECT_FALSE(window_->eval("late()").ok());
}

// The shell's state file, beside the engine's data, where the answers are kept between runs.
std::wstring state_file_of(const std::string& identifier) {
    PWSTR local = nullptr;
    (void)::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local);
    std::wstring file = std::wstring(local != nullptr ? local : L"") + L"\\" + wide(identifier) + L"\\state";
    ::CoTaskMemFree(local);
    return file;
}

TEST_F(WebViewShell, PermissionRequestsFollowTheTableAndAskWithADeferral) {
    const std::wstring kept = state_file_of(settings_.identifier);
    ::DeleteFileW(kept.c_str());
    build();
    const std::wstring service = wide(service_) + L"/app";
    const std::wstring meet = L"https://meet.example/call";
    struct Case {
        std::wstring uri;
        COREWEBVIEW2_PERMISSION_KIND kind;
        bool user_initiated;
        PromptAnswer user;
        std::wstring prompt;  // empty: answered without one
        COREWEBVIEW2_PERMISSION_STATE state;
    };
    constexpr auto allow = COREWEBVIEW2_PERMISSION_STATE_ALLOW;
    constexpr auto deny = COREWEBVIEW2_PERMISSION_STATE_DENY;
    const Case cases[] = {
        {service, COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, false, PromptAnswer::block,
         L"VANTO wants to use your microphone.", deny},
        // A Block holds for the run; an Allow is kept.
        {service, COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, true, PromptAnswer::allow, L"", deny},
        {service, COREWEBVIEW2_PERMISSION_KIND_CAMERA, false, PromptAnswer::allow, L"VANTO wants to use your camera.",
         allow},
        {service, COREWEBVIEW2_PERMISSION_KIND_CAMERA, false, PromptAnswer::block, L"", allow},
        // The web view's own event is the top-level document's: a document of another origin there is no service's.
        {meet, COREWEBVIEW2_PERMISSION_KIND_CAMERA, false, PromptAnswer::allow, L"", deny},
        {service, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, false, PromptAnswer::allow,
         L"VANTO wants to know your location.", allow},
        {meet, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, false, PromptAnswer::allow, L"", deny},
        {service, COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, true, PromptAnswer::allow, L"", allow},
        {service, COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, false, PromptAnswer::allow, L"", deny},
        {service, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, false, PromptAnswer::block, L"", allow},
        {meet, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, true, PromptAnswer::allow, L"", deny},
        {service, COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES, true, PromptAnswer::allow, L"", deny},
        {service, COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS, true, PromptAnswer::allow, L"", deny},
    };
    int index = 0;
    for (const Case& c : cases) {
        prompt_answer_ = c.user;
        const std::size_t prompts_before = prompts_.size();
        const auto outcome = engine_.request_permission(c.uri, c.kind, c.user_initiated);
        EXPECT_TRUE(outcome.raised) << index;
        EXPECT_TRUE(outcome.answered) << index;
        EXPECT_EQ(outcome.deferred, !c.prompt.empty()) << index;
        EXPECT_EQ(outcome.state, c.state) << index;
        EXPECT_FALSE(outcome.saves_in_profile) << index;
        ASSERT_EQ(prompts_.size(), prompts_before + (c.prompt.empty() ? 0 : 1)) << index;
        if (!c.prompt.empty()) {
            EXPECT_EQ(prompts_.back(), c.prompt) << index;
        }
        ++index;
    }
    for (const HWND owner : dialog_owners_) EXPECT_EQ(owner, handle());
    for (const DWORD thread : dialog_threads_) EXPECT_EQ(thread, ui_thread_);
    EXPECT_EQ(kept_answers_from(read_state_file(kept)),
              (std::set<KeptAnswer>{{service_, CapabilityKind::camera}, {service_, CapabilityKind::geolocation}}));
    ::DeleteFileW(kept.c_str());
}

TEST_F(WebViewShell, FramesRequestsAreJudgedAsFramesOnTheirOwnEventsAndTheWebViewsIsTheTopDocuments) {
    const std::wstring kept = state_file_of(settings_.identifier);
    ::DeleteFileW(kept.c_str());
    build();
    const int same = engine_.create_frame(L"notes");
    const int meet = engine_.create_frame(L"meet");
    const std::wstring service = wide(service_) + L"/app";
    const std::wstring other = L"https://meet.example/call";
    constexpr auto allow = COREWEBVIEW2_PERMISSION_STATE_ALLOW;
    constexpr auto deny = COREWEBVIEW2_PERMISSION_STATE_DENY;
    struct Case {
        std::optional<int> frame;  // none: the top-level document
        std::wstring uri;
        COREWEBVIEW2_PERMISSION_KIND kind;
        PromptAnswer user;
        std::wstring prompt;  // empty: answered without one
        COREWEBVIEW2_PERMISSION_STATE state;
    };
    const Case cases[] = {
        // The engine's notification permission is the top-level document's only: a frame of the service's own
        // origin is told apart from it.
        {std::nullopt, service, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, PromptAnswer::block, L"", allow},
        {same, service, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, PromptAnswer::allow, L"", deny},
        {same, service, COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, PromptAnswer::block,
         L"VANTO wants to use your microphone.", deny},
        {meet, other, COREWEBVIEW2_PERMISSION_KIND_CAMERA, PromptAnswer::allow,
         L"https://meet.example, inside VANTO, wants to use your camera.", allow},
        {meet, other, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, PromptAnswer::allow, L"", deny},
        // A frame inside the service's frame asks through it.
        {same, other, COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, PromptAnswer::block,
         L"https://meet.example, inside VANTO, wants to use your microphone.", deny},
    };
    int index = 0;
    for (const Case& c : cases) {
        prompt_answer_ = c.user;
        const std::size_t prompts_before = prompts_.size();
        const auto outcome = engine_.request_permission_in(c.frame, c.uri, c.kind, false);
        EXPECT_TRUE(outcome.answered) << index;
        EXPECT_EQ(outcome.state, c.state) << index;
        EXPECT_EQ(outcome.deferred, !c.prompt.empty()) << index;
        // A frame's request is handled on the frame's event and never reaches the web view's.
        EXPECT_EQ(outcome.events.frame, c.frame.has_value()) << index;
        EXPECT_EQ(outcome.events.web_view, !c.frame.has_value()) << index;
        ASSERT_EQ(prompts_.size(), prompts_before + (c.prompt.empty() ? 0 : 1)) << index;
        if (!c.prompt.empty()) {
            EXPECT_EQ(prompts_.back(), c.prompt) << index;
        }
        ++index;
    }
    // A frame that goes away is let go.
    EXPECT_EQ(engine_.frame_handlers(meet), 2);
    engine_.destroy_frame(meet);
    EXPECT_EQ(engine_.frame_handlers(meet), 0);
    EXPECT_EQ(engine_.frame_handlers(same), 2);
    ::DeleteFileW(kept.c_str());
}

TEST_F(WebViewShell, ScreenCaptureIsAskedEveryTimeWithADeferralAndABlockCancelsIt) {
    build();
    const int meet = engine_.create_frame(L"meet");
    const std::wstring service = wide(service_) + L"/app";
    const std::wstring other = L"https://meet.example/call";
    struct Case {
        std::optional<int> frame;
        std::wstring uri;
        PromptAnswer user;
        std::wstring prompt;  // empty: refused without one
        bool cancelled;
    };
    const Case cases[] = {
        {std::nullopt, service, PromptAnswer::allow, L"VANTO wants to share your screen.", false},
        // An Allow is not kept: the next capture is asked about again.
        {std::nullopt, service, PromptAnswer::block, L"VANTO wants to share your screen.", true},
        {std::nullopt, service, PromptAnswer::allow, L"VANTO wants to share your screen.", false},
        {meet, other, PromptAnswer::allow, L"https://meet.example, inside VANTO, wants to share your screen.", false},
        {meet, other, PromptAnswer::block, L"https://meet.example, inside VANTO, wants to share your screen.", true},
        {std::nullopt, other, PromptAnswer::allow, L"", true},
    };
    int index = 0;
    for (const Case& c : cases) {
        prompt_answer_ = c.user;
        const std::size_t prompts_before = prompts_.size();
        const auto outcome = engine_.start_screen_capture(c.frame, c.uri);
        EXPECT_TRUE(outcome.answered) << index;
        EXPECT_EQ(outcome.cancelled, c.cancelled) << index;
        EXPECT_EQ(outcome.deferred, !c.prompt.empty()) << index;
        EXPECT_EQ(outcome.raised.frame, c.frame.has_value()) << index;
        EXPECT_EQ(outcome.raised.web_view, !c.frame.has_value()) << index;
        ASSERT_EQ(prompts_.size(), prompts_before + (c.prompt.empty() ? 0 : 1)) << index;
        if (!c.prompt.empty()) {
            EXPECT_EQ(prompts_.back(), c.prompt) << index;
        }
        ++index;
    }
    for (const HWND owner : dialog_owners_) EXPECT_EQ(owner, handle());
}

TEST_F(WebViewShell, TheServicesFullScreenElementTakesTheWholeMonitorAndAnotherOriginsIsSentBack) {
    std::wstring owner;
    int exits = 0;
    engine_.record().script_result = [&](const std::wstring& script) -> std::wstring {
        if (script == kFullScreenOwnerScript) return owner;
        if (script.find(L"exitFullscreen") != std::wstring::npos) ++exits;
        return L"null";
    };
    build();
    const HWND window = handle();
    RECT before{};
    ::GetWindowRect(window, &before);
    const LONG_PTR style_before = ::GetWindowLongPtrW(window, GWL_STYLE);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT screen = monitor.rcMonitor;
    const auto rect_is = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    const auto window_rect = [&] {
        RECT now{};
        ::GetWindowRect(window, &now);
        return now;
    };
    struct Case {
        std::wstring answer;  // the script's
        bool fills;
    };
    const Case cases[] = {{L"\"top\"", true}, {L"\"service\"", true}, {L"\"other\"", false}};
    for (const Case& c : cases) {
        owner = c.answer;
        const int exits_before = exits;
        engine_.set_full_screen(true);
        if (c.fills) {
            EXPECT_TRUE(test::pump_messages_until([&] { return rect_is(window_rect(), screen); }, 5000))
                << test::narrow(c.answer);
            EXPECT_EQ(::GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME, 0) << test::narrow(c.answer);
            // The web view covers the whole monitor: no resize border is kept free.
            const RECT bounds = engine_.record().bounds;
            EXPECT_EQ(bounds.right - bounds.left, screen.right - screen.left) << test::narrow(c.answer);
            EXPECT_EQ(bounds.bottom - bounds.top, screen.bottom - screen.top) << test::narrow(c.answer);
            EXPECT_EQ(exits, exits_before) << test::narrow(c.answer);
        } else {
            EXPECT_TRUE(test::pump_messages_until([&] { return exits > exits_before; }, 5000))
                << test::narrow(c.answer);
            EXPECT_TRUE(rect_is(window_rect(), before)) << test::narrow(c.answer);
        }
        // Leaving full screen (the engine's Escape) brings the window back as it was.
        engine_.set_full_screen(false);
        EXPECT_TRUE(test::pump_messages_until([&] { return rect_is(window_rect(), before); }, 5000))
            << test::narrow(c.answer);
        EXPECT_EQ(::GetWindowLongPtrW(window, GWL_STYLE), style_before) << test::narrow(c.answer);
    }
}

TEST_F(WebViewShell, TheBadgeIsAnOverlayWithTheCountDrawnClearedAtZeroAndOnClose) {
    build();
    const int size = to_physical(16, window_dpi(handle()));
    const auto overlay_after = [&](const Badge& badge) {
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
    ASSERT_EQ(taskbar_->overlays.size(), before_close + 1);
    EXPECT_FALSE(taskbar_->overlays.back().icon);
    EXPECT_EQ(taskbar_->made, 1);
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


// The engine as an application's, not a browser's
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2settings).
TEST_F(WebViewShell, TheEngineIsSetUpAsAnApplicationsAtStart) {
    const auto& record = engine_.record();
    // The engine's own defaults, before the shell has a web view.
    ASSERT_TRUE(record.status_bar && record.swipe_navigation && record.browser_accelerator_keys && record.dev_tools);
    build();
    EXPECT_EQ(record.dev_tools, kDeveloperTools);
    EXPECT_FALSE(record.status_bar);
    EXPECT_FALSE(record.swipe_navigation);
    EXPECT_FALSE(record.browser_accelerator_keys);
    EXPECT_TRUE(record.zoom_control);
    EXPECT_TRUE(record.default_context_menus);
    EXPECT_NE(record.on_context_menu.get(), nullptr);
    EXPECT_NE(record.on_accelerator_key.get(), nullptr);
    EXPECT_NE(record.on_zoom_changed.get(), nullptr);
}

// The engine's menu for what was clicked, cut down to the window's items.
TEST_F(WebViewShell, TheContextMenuKeepsOnlyTheItemsTheWindowOffers) {
    using test::stand_in::MenuTarget;
    build();
    engine_.complete_navigation(true);
    const std::wstring open_in_browser(kOpenLinkInBrowserLabel);
    MenuTarget field;
    field.editable = true;
    MenuTarget misspelled = field;
    misspelled.spelling_suggestions = 2;
    MenuTarget selection;
    selection.kind = COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_SELECTED_TEXT;
    selection.selection = true;
    MenuTarget link;
    link.link = L"https://elsewhere.example/page";
    MenuTarget image;
    image.kind = COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_IMAGE;
    image.source = wide(service_ + "/picture.png");
    MenuTarget linked_image = image;
    linked_image.link = L"https://elsewhere.example/page";
    MenuTarget background;
    struct Case {
        const char* what;
        MenuTarget target;
        bool page_handles;
        bool raised;
        std::vector<std::wstring> shown;  // none: no menu
    };
    const Case cases[] = {
        {"a field", field, false, true, {L"undo", L"redo", L"-", L"cut", L"copy", L"paste", L"selectAll"}},
        {"a misspelled word",
         misspelled,
         false,
         true,
         {L"spellCheck", L"spellCheck", L"-", L"undo", L"redo", L"-", L"cut", L"copy", L"paste", L"selectAll"}},
        {"a selection", selection, false, true, {L"copy"}},
        {"a link", link, false, true, {open_in_browser, L"copyLink"}},
        {"an image", image, false, true, {L"copyImage", L"saveImageAs"}},
        {"a linked image", linked_image, false, true, {open_in_browser, L"copyLink", L"-", L"copyImage", L"saveImageAs"}},
        {"the page's background", background, false, true, {}},
        {"a page with a menu of its own", link, true, false, {}},
    };
    for (const Case& c : cases) {
        const auto outcome = engine_.request_context_menu(c.target, c.page_handles);
        EXPECT_EQ(outcome.raised, c.raised) << c.what;
        EXPECT_EQ(outcome.shown, !c.shown.empty()) << c.what;
        EXPECT_EQ(outcome.names, c.shown) << c.what;
    }
}

// The developer tools' item is in the menu of a Debug build only, and it alone
// is no reason for a menu on the background of a release build.
TEST(ContextMenu, InspectIsOfferedInADebugBuildOnly) {
    using test::stand_in::MenuTarget;
    MenuTarget field;
    field.editable = true;
    const MenuTarget background;
    for (const bool debug : {false, true}) {
        const auto shape = [debug](ICoreWebView2Environment* environment, ICoreWebView2ContextMenuRequestedEventArgs* args) {
            return shape_context_menu(environment, args, debug, ContextMenuChoices{});
        };
        // The engine offers Inspect whenever its developer tools are on; the shell decides.
        const auto in_field = test::stand_in::run_context_menu(field, true, shape);
        ASSERT_TRUE(in_field.shown) << debug;
        EXPECT_EQ(in_field.names.back() == L"inspect", debug) << debug;
        const auto on_background = test::stand_in::run_context_menu(background, true, shape);
        EXPECT_EQ(on_background.shown, debug) << debug;
        if (debug) {
            EXPECT_EQ(on_background.names, std::vector<std::wstring>{L"inspect"});
        }
    }
}

// The window's own item hands the link to the new-window rules, which open it
// in the browser; the engine's "Save image as" saves by the download rules,
// as the user's own choice, even for an image of another site.
TEST_F(WebViewShell, MenuChoicesGoThroughTheShellsRules) {
    using test::stand_in::MenuTarget;
    build();
    engine_.complete_navigation(true);
    MenuTarget link;
    link.link = L"https://elsewhere.example/page";
    ASSERT_TRUE(engine_.request_context_menu(link).shown);
    ASSERT_TRUE(engine_.choose_menu_item(std::wstring(kOpenLinkInBrowserLabel)));
    ASSERT_EQ(new_windows_.size(), 1u);
    EXPECT_EQ(new_windows_.back(), "https://elsewhere.example/page");

    const std::wstring picture = L"https://images.elsewhere.example/picture.png";
    // The page alone may not save another site's file.
    EXPECT_TRUE(engine_.start_download(picture, L"C:\\Temp\\picture.png").cancelled);
    MenuTarget image;
    image.kind = COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_IMAGE;
    image.source = picture;
    ASSERT_TRUE(engine_.request_context_menu(image).shown);
    ASSERT_TRUE(engine_.choose_menu_item(L"saveImageAs"));
    const auto saved = engine_.start_download(picture, L"C:\\Temp\\picture.png");
    EXPECT_FALSE(saved.cancelled);
    EXPECT_EQ(saved.path, downloads_ + L"\\picture.png");
}

// Each key of the window's table, pressed while the page has the focus.
TEST_F(WebViewShell, KeysActAsTheWindowsTableSays) {
    using test::stand_in::KeyPress;
    build();
    engine_.complete_navigation(true);
    auto& record = engine_.record();
    struct Case {
        const char* what;
        KeyPress press;
        bool handled;                // the shell acted itself
        std::wstring engine_action;  // the engine's own feature acted
        double zoom;                 // afterwards
    };
    const Case cases[] = {
        {"Ctrl+R", {'R', true}, false, L"reload", 1.0},
        {"F5", {VK_F5}, false, L"reload", 1.0},
        {"Ctrl+Shift+R", {'R', true, true}, false, L"reload past the cache", 1.0},
        {"Shift+F5", {VK_F5, false, true}, false, L"reload past the cache", 1.0},
        {"Ctrl+F", {'F', true}, false, L"find", 1.0},
        {"Ctrl+plus", {VK_OEM_PLUS, true}, true, L"", 1.1},
        {"Ctrl+keypad plus", {VK_ADD, true}, true, L"", 1.25},
        {"Ctrl+minus", {VK_OEM_MINUS, true}, true, L"", 1.1},
        {"Ctrl+0", {'0', true}, true, L"", 1.0},
        {"Ctrl+P", {'P', true}, true, L"", 1.0},
        // Not the window's: the engine's feature stays off and the page has the key.
        {"F3", {VK_F3}, false, L"", 1.0},
        {"Ctrl+S", {'S', true}, false, L"", 1.0},
        {"Alt+Left", {VK_LEFT, false, false, true}, false, L"", 1.0},
        {"Ctrl+C", {'C', true}, false, L"", 1.0},
    };
    for (const Case& c : cases) {
        const auto outcome = engine_.press_key(c.press);
        EXPECT_TRUE(outcome.raised) << c.what;
        EXPECT_EQ(outcome.handled, c.handled) << c.what;
        EXPECT_EQ(outcome.engine_action, c.engine_action) << c.what;
        EXPECT_EQ(outcome.page_received, !c.handled && c.engine_action.empty()) << c.what;
        EXPECT_EQ(record.zoom, c.zoom) << c.what;
        EXPECT_EQ(record.host_zoom, c.zoom) << c.what;
    }
    // Ctrl+P opened the engine's print dialog for the top-level document, once.
    ASSERT_EQ(record.print_dialogs.size(), 1u);
    EXPECT_EQ(record.print_dialogs[0], COREWEBVIEW2_PRINT_DIALOG_KIND_BROWSER);
    // The developer tools' keys do nothing in a release build; the page still has them.
    for (const KeyPress press : {KeyPress{VK_F12}, KeyPress{'I', true, true}}) {
        const auto outcome = engine_.press_key(press);
        EXPECT_EQ(outcome.engine_action.empty(), !kDeveloperTools) << press.key;
        EXPECT_EQ(outcome.page_received, !kDeveloperTools) << press.key;
    }
    // Alt+F4 closes the window as its close button does.
    const auto closing = engine_.press_key(KeyPress{VK_F4, false, false, true});
    EXPECT_TRUE(closing.handled);
    EXPECT_TRUE(test::pump_messages_until([&] { return !::IsWindow(handle()); }));
}

// The zoom comes back from the state file, follows the user in the window's
// steps, holds across navigations and is written back.
TEST_F(WebViewShell, ZoomIsRestoredKeptInStepsAndSaved) {
    build_keeping(StateEntries{{"zoom", "150"}});
    auto& record = engine_.record();
    EXPECT_EQ(record.host_zoom, 1.5);
    EXPECT_EQ(record.zoom, 1.5);
    engine_.complete_navigation(true);
    struct Case {
        double user;
        double kept;
    };
    // Ctrl with the wheel, or a pinch: the engine's own factor, taken to the nearest step.
    for (const Case c : {Case{1.3, 1.25}, Case{4.0, 3.0}, Case{0.3, 0.5}, Case{0.9, 0.9}}) {
        engine_.user_zoom(c.user);
        EXPECT_EQ(record.zoom, c.kept) << c.user;
        // The web view's own level now: the next page has it too.
        EXPECT_TRUE(engine_.begin_navigation(wide(service_ + "/settings")));
        EXPECT_EQ(record.zoom, c.kept) << c.user;
    }
    // Written a moment later, not at once.
    const auto kept_zoom = [this] {
        const auto entries = read_state_file(state_file());
        const auto found = entries.find("zoom");
        return found != entries.end() ? found->second : std::string();
    };
    EXPECT_EQ(kept_zoom(), "150");
    EXPECT_TRUE(test::pump_messages_until([&] { return kept_zoom() == "90"; })) << kept_zoom();
    ::DeleteFileW(state_file().c_str());
}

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
    const UINT dpi = window_dpi(handle());
    EXPECT_EQ(placed.left, area.x + 40);
    EXPECT_EQ(placed.top, area.y + 30);
    EXPECT_EQ(placed.right - placed.left, to_physical(1000, dpi));
    EXPECT_EQ(placed.bottom - placed.top, to_physical(700, dpi));
    EXPECT_TRUE(::IsWindowVisible(handle()));
    EXPECT_FALSE(::IsZoomed(handle()));

    // Moved and resized by the user: written once it settles, not at once.
    ::SetWindowPos(handle(), nullptr, area.x + 60, area.y + 50, to_physical(1100, dpi), to_physical(750, dpi),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(read_state_file(state_file()).at("window.width"), "1000");
    const std::string moved = std::to_string(area.x + 60) + "," + std::to_string(area.y + 50) + "," +
                              std::to_string(to_physical(1100, dpi)) + "," + std::to_string(to_physical(750, dpi));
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

}  // namespace
}  // namespace vanto::shell::win32
