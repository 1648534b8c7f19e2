#pragma once

// The Linux window shell: GTK 4 and WebKitGTK 6.0 behind the platform contract.
// The services beyond the window shell live in files of their own
// (single_instance, link_scheme, notifications, url_opener); this class only routes to them.

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/gtk/glib_handles.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/notifications.h"
#include "shell/gtk/package_updates.h"
#include "shell/gtk/ui_queue.h"
#include "shell/gtk/web_engine.h"
#include "shell/contract/platform.h"

namespace vanto::shell::gtk {

class GtkPlatform final : public Platform {
public:
    // On the process's main thread, which becomes the user-interface thread.
    GtkPlatform(int argc, char** argv);

    std::string_view os_name() const override { return "linux"; }
    Launch this_launch() const override { return launch_; }
    [[noreturn]] void fatal(std::string_view message) override;
    Result<void> run_on_thread(std::size_t stack_size, std::function<void()> work) override;
    std::optional<config::WindowIcon> load_window_icon() override;
    void fill_random(std::span<std::uint8_t> out) override;

    Result<void> create_event_loop(const config::AppSettings& settings, CommandHandler commands) override;
    Result<void> start_single_instance(const std::string& identifier, std::function<void(Launch)> on_handover) override;
    Result<void> register_link_scheme(const std::string& scheme, const std::string& identifier) override;
    Result<void> start_notifications(const std::string& identifier,
                                     std::function<void(const ActivationReport&)> on_activation) override;
    Result<void> show_notification(const Notification& notification) override;
    Result<void> open_url(const std::string& url, const std::optional<std::string>& with) override;

    // The updater (platform_updates.cpp).
    Result<void> start_updates(std::function<void(const UpdateReady&)> on_ready) override;
    Result<void> show_update_notice(const UpdateNotice& notice, std::function<void()> on_click) override;
    Result<void> restart_into_update() override;

    Result<std::shared_ptr<Window>> build_window(WindowProperties properties) override;
    std::shared_ptr<Window> find_window(std::string_view label) override;
    [[noreturn]] void run_event_loop(std::function<void()> on_ready) override;

private:
    void forget_window(const std::string& label);
    void give_up_instance();
    // Once the instance is given up for a restart: the new version's launch.
    void start_pending_restart();

    Launch launch_;
    UiQueue queue_;
    GObjectRef<GtkApplication> application_;
    const config::AppSettings* settings_ = nullptr;
    CommandHandler commands_;
    bool has_window_icon_ = false;
    std::unique_ptr<WebEngine> engine_;
    std::unique_ptr<FreedesktopNotifications> notifications_;
    std::unique_ptr<PackageUpdates> package_updates_;
    bool restart_pending_ = false;  // user-interface thread only

    std::mutex windows_lock_;
    std::map<std::string, std::shared_ptr<MainWindow>, std::less<>> windows_;
};

}  // namespace vanto::shell::gtk
