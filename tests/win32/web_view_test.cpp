// The shell on the stand-in engine (web_view_shell.h): the web view made, fitted to its window and closed, and the
// engine set up.

#include "web_view_shell.h"

namespace vanto::shell::win32 {
namespace {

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
                  std::string(embedded::bridge_transport_js_text()) + "\nwindow.pageScript = 'PAGE SCRIPT';\n\n}\n");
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

// A script whose value the shell waits for (the page's answer to an open
// link): the engine's value when it comes in time, on the UI thread; nothing
// once the patience has run out (a page busy in a long script); never a
// second answer when the engine's value comes after that.
TEST_F(WebViewShell, AnAskedScriptAnswersOnceWithItsValueOrWithNothingAfterThePatience) {
    build();
    auto& record = engine_.record();
    record.script_result = [](const std::wstring& script) {
        return std::wstring(script == L"cancelled()" ? L"true" : L"null");
    };
    std::vector<std::optional<std::string>> answers;
    std::vector<DWORD> threads;
    const auto note = [&](std::optional<std::string> json) {
        answers.push_back(std::move(json));
        threads.push_back(::GetCurrentThreadId());
    };
    std::thread([&] { EXPECT_TRUE(window_->ask("cancelled()", std::chrono::minutes(1), note).ok()); }).join();
    ASSERT_TRUE(test::pump_messages_until([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], std::optional<std::string>("true"));

    record.hold_script_results = true;
    ASSERT_TRUE(window_->ask("cancelled()", std::chrono::milliseconds(50), note).ok());
    ASSERT_TRUE(test::pump_messages_until([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[1], std::nullopt);
    ASSERT_EQ(record.held_scripts.size(), 1u);
    engine_.finish_held_scripts();
    ASSERT_EQ(record.finished_held_scripts, 1);
    EXPECT_EQ(answers.size(), 2u);

    ASSERT_EQ(record.executed.size(), 2u);
    for (const auto& script : record.executed) EXPECT_EQ(script.text, L"cancelled()");
    EXPECT_EQ(threads, (std::vector<DWORD>{ui_thread_, ui_thread_}));
}

// Nothing of the client area shows around the page but the band along the
// top that resizes the window (the rest of the frame is the system's own,
// outside the client area, and invisible as any window's sizing border).
TEST_F(WebViewShell, TheWebViewFillsTheClientAreaBelowTheTopResizeBandAndRestsWhileMinimized) {
    build();
    auto& record = engine_.record();
    const UINT dpi = window_dpi(handle());
    ASSERT_EQ(dpi, test::expected_dpi());
    const LONG border = resize_border(dpi, system_frame_metrics());
    ASSERT_GE(border, 2);
    const auto expect_filled = [&](const char* what) {
        RECT client{};
        ::GetClientRect(handle(), &client);
        EXPECT_EQ(record.bounds.left, 0) << what;
        EXPECT_EQ(record.bounds.top, border) << what;
        EXPECT_EQ(record.bounds.right, client.right) << what;
        EXPECT_EQ(record.bounds.bottom, client.bottom) << what;
    };
    expect_filled("opened");
    EXPECT_EQ(record.bounds.right, to_physical(1280, dpi));
    EXPECT_EQ(record.bounds.bottom, to_physical(820, dpi));
    EXPECT_TRUE(record.visible);

    ::SetWindowPos(handle(), nullptr, 0, 0, to_physical(1000, dpi), to_physical(700, dpi), SWP_NOMOVE | SWP_NOZORDER);
    expect_filled("resized");

    ASSERT_TRUE(window_->minimize().ok());
    ASSERT_TRUE(test::pump_messages_until([&] { return ::IsIconic(handle()) != FALSE; }));
    EXPECT_FALSE(record.visible);
    const int focus_before = record.focus_moves;
    bring_to_front(*window_);
    ASSERT_TRUE(test::pump_messages_until([&] { return record.visible && ::IsIconic(handle()) == FALSE; }));
    expect_filled("restored");
    // The keyboard focus coming to the window goes on to the page.
    ::SetFocus(nullptr);
    ::SetFocus(handle());
    EXPECT_GT(record.focus_moves, focus_before);
}

// The band the web view leaves free along the top is painted in the page's
// colour, so that no stripe of the window's own colour runs above a dark page.
TEST_F(WebViewShell, TheBandAboveThePageTakesThePagesColour) {
    std::wstring colour = L"\"rgb(18, 18, 18)\"";
    engine_.record().script_result = [&](const std::wstring& script) {
        return script == kPageColourScript ? colour : std::wstring(L"null");
    };
    build();
    // What the window paints as its background, in a bitmap of the test's own.
    const auto band = [&] {
        RECT client{};
        ::GetClientRect(handle(), &client);
        shell::win32::UniqueScreenDc screen(::GetDC(nullptr));
        const HDC memory = ::CreateCompatibleDC(screen.get());
        shell::win32::UniqueBitmap bitmap(::CreateCompatibleBitmap(screen.get(), client.right, client.bottom));
        const HGDIOBJ old = ::SelectObject(memory, bitmap.get());
        ::SendMessageW(handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
        const COLORREF pixel = ::GetPixel(memory, client.right / 2, 1);
        ::SelectObject(memory, old);
        ::DeleteDC(memory);
        return pixel;
    };
    const COLORREF own = ::GetSysColor(COLOR_WINDOW);
    ASSERT_NE(own, RGB(18, 18, 18));
    EXPECT_EQ(band(), own);
    engine_.complete_navigation(true);
    EXPECT_TRUE(test::pump_messages_until([&] { return band() == RGB(18, 18, 18); })) << std::hex << band();
    // A page of no colour of its own shows the engine's canvas: the window's own colour again.
    colour = L"\"\"";
    ASSERT_TRUE(engine_.begin_navigation(wide(service_ + "/settings")));
    engine_.complete_navigation(true);
    EXPECT_TRUE(test::pump_messages_until([&] { return band() == own; })) << std::hex << band();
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
    RECT outer{};
    ::GetWindowRect(window, &outer);
    const LONG right = outer.right - outer.left - 1;
    const LONG bottom = outer.bottom - outer.top - 1;
    const LONG middle_x = right / 2;
    const LONG middle_y = bottom / 2;
    // Which window the pointer at `at` (from the window's top-left corner)
    // reaches, and what the window answers when it is the one asked. Outside
    // the client area no child window can lie.
    const auto pointer_at = [&](POINT at) -> std::pair<HWND, LRESULT> {
        const POINT on_screen{outer.left + at.x, outer.top + at.y};
        POINT in_client = on_screen;
        ::ScreenToClient(window, &in_client);
        RECT client{};
        ::GetClientRect(window, &client);
        const HWND taker = ::PtInRect(&client, in_client)
                               ? ::ChildWindowFromPointEx(window, in_client, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT)
                               : window;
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
    RECT client{};
    ::GetClientRect(window, &client);
    const RECT& bounds = engine_.record().bounds;
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.right, client.right);
    EXPECT_EQ(bounds.bottom, client.bottom);
    EXPECT_EQ(::ChildWindowFromPointEx(window, POINT{0, 0}, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT), content);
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

}  // namespace
}  // namespace vanto::shell::win32
