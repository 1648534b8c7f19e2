#pragma once

// The Win32 window shell on WebView2, driven through a stand-in engine: the
// roads from the window's properties to what the engine is asked, and from
// the engine's events back to the hooks, the asset origin and the bridge.
// The fixture every WebViewShell case shares; the cases stand in a file per
// role of the shell (web_view_test.cpp, navigation_test.cpp, ...).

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
#include "embedded/bridge_transport_js.h"
#include "shell/rules/own_page.h"
#include "shell/rules/permission_desk.h"
#include "shell/rules/state_file.h"
#include "shell/rules/window_state.h"
#include "shell/win32/context_menu.h"
#include "shell/win32/full_screen.h"
#include "shell/win32/keys.h"
#include "shell/win32/own_page_window.h"
#include "shell/win32/page_colour.h"
#include "shell/win32/page_scripts.h"
#include "signin/login.h"
#include "signin/sign_in_completion.h"
#include "shell/win32/platform.h"
#include "stand_in/stand_in_engine.h"
#include "taskbar_stand_in.h"
#include "toast_stand_in.h"
#include "win32_test_support.h"

// Not in an unnamed namespace: the cases of every file must share the one
// fixture class (GoogleTest tells a suite's fixture by its type).
namespace vanto::shell::win32 {

using test::stand_in::Engine;
using test::stand_in::Response;

inline std::wstring wide(const std::string& text) { return test::widen(text); }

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
        system.downloads_folder = [this] {
            return no_downloads_folder_ ? std::nullopt : std::optional<std::wstring>(downloads_);
        };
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
    // The system names no Downloads folder.
    bool no_downloads_folder_ = false;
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

}  // namespace vanto::shell::win32
