#pragma once

// The Windows window shell and its platform services.

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/contract/platform.h"
#include "shell/rules/state_store.h"
#include "shell/win32/main_window.h"
#include "shell/win32/random_source.h"
#include "shell/win32/single_instance.h"
#include "shell/win32/toast_activator.h"
#include "shell/win32/notifications.h"
#include "shell/win32/unique_handle.h"
#ifdef VANTO_UPDATER
#include "shell/win32/updater.h"
#endif
#include "shell/win32/web_view.h"
#include "shell/win32/web_engine.h"

namespace vanto::shell::win32 {

// %LOCALAPPDATA%\<identifier>: the shell's data of this user (the web view's
// profile, the state file, the updates), never beside the executable.
Result<std::wstring> user_data_folder(const std::string& identifier);

class Win32Platform final : public Platform {
public:
    // `engine` is where the window shell obtains its web view environment:
    // the installed WebView2 runtime, or a stand-in in tests.
    explicit Win32Platform(EnvironmentFactory engine = installed_runtime());
    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    std::string_view os_name() const override { return "windows"; }
    Launch this_launch() const override { return launch_; }
    [[noreturn]] void fatal(std::string_view message) override;
    Result<void> run_on_thread(std::size_t stack_size, std::function<void()> work) override;
    std::optional<config::WindowIcon> load_window_icon() override;
    void fill_random(std::span<std::uint8_t> out) override;

    Result<void> create_event_loop(const config::AppSettings& settings, CommandHandler commands) override;
    Result<void> start_single_instance(const std::string& identifier,
                                       std::function<void(Launch)> on_handover) override;
    Result<void> register_link_scheme(const std::string& scheme, const std::string& identifier) override;
    Result<void> start_notifications(const std::string& identifier,
                                     std::function<void(const ActivationReport&)> on_activation) override;
    Result<void> show_notification(const Notification& notification) override;
    Result<void> open_url(const std::string& url, const std::optional<std::string>& with) override;
#ifdef VANTO_UPDATER
    // updater_platform.cpp
    Result<void> start_updates(std::function<void(const UpdateReady&)> on_ready) override;
    Result<void> show_update_notice(const UpdateNotice& notice, std::function<void()> on_click) override;
    Result<void> restart_into_update() override;
#endif

    Result<std::shared_ptr<Window>> build_window(WindowProperties properties) override;
    std::shared_ptr<Window> find_window(std::string_view label) override;
    [[noreturn]] void run_event_loop(std::function<void()> on_ready) override;

    // The top-level window without its web view; the window shell's windows
    // are built on it. Main thread only.
    Result<std::shared_ptr<MainWindow>> open_main_window(MainWindowOptions options);

    // Where the notification service finds the toast classes; the system's
    // unless a test stands in for it before the service starts.
    void use_activation_factories(ActivationFactorySource factories) { toast_factories_ = std::move(factories); }
    // What the windows' web views ask of the system (clock, timers, dialogs);
    // the system's unless a test stands in for it before a window is built.
    void use_web_view_system(WebViewSystem system) { web_view_system_ = std::move(system); }

private:
    void forget_window(const MainWindow& closed);
    // The event loop has ended: a ready update's installer starts now (updater_platform.cpp).
    void on_quit();
    // The fatal path, with no dialog of its own shown: a start of a freshly
    // updated version that failed before its first page counts towards going back.
    void note_failed_start();
    // Registers the class that hears of clicks in the notification centre.
    void start_toast_activator(const std::wstring& application_id);

    HINSTANCE instance_;
    EnvironmentFactory engine_;
    const config::AppSettings* settings_ = nullptr;
    Launch launch_;
    RandomSource random_;
    std::optional<config::WindowIcon> default_icon_;
    CommandHandler commands_;
    std::string product_name_;
    ActivationFactorySource toast_factories_ = system_activation_factories();
    std::unique_ptr<ToastService> toasts_;
    // Revoked before the service it reports to ends.
    std::optional<ToastActivatorRegistration> toast_activator_;
    WebViewSystem web_view_system_ = system_web_view();
    std::unique_ptr<SingleInstanceHost> single_instance_;
    // A dialog has told the user why start-up failed (the missing runtime's).
    std::atomic<bool> failure_shown_{false};
    UniqueWindowClass window_class_;
    // The shell's state file: every part of it that keeps something there,
    // on whichever thread, writes through this one.
    std::shared_ptr<StateStore> state_;

#ifdef VANTO_UPDATER
    std::unique_ptr<Win32Updater> updater_;
    // "Restart" was asked for: the installer starts the shell again when it is done.
    std::atomic<bool> restart_after_update_{false};
    // A page of the service has loaded in this process.
    std::atomic<bool> page_shown_{false};
    // What the updater is made with, copied when the event loop is made: the
    // fatal path may run after the shell's settings are gone.
    std::optional<UpdaterOptions> updater_options_;
#endif
    void keep_updater_options(const config::AppSettings& settings);
    DWORD main_thread_ = 0;

    std::mutex windows_lock_;
    std::vector<std::shared_ptr<MainWindow>> windows_;
    std::vector<std::shared_ptr<MainWindow>> retired_;  // closed, released by the loop (main thread)
};

}  // namespace vanto::shell::win32
