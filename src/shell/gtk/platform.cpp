#include "shell/gtk/platform.h"

#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "config/app_settings.h"
#include "shell/gtk/instance_claim.h"
#include "shell/gtk/link_scheme.h"
#include "shell/gtk/single_instance.h"
#include "shell/gtk/url_opener.h"
#include "shell/gtk/window_icon.h"

namespace vanto::shell::gtk {
namespace {

Launch launch_of(int argc, char** argv) {
    Launch launch;
    for (int i = 0; i < argc; ++i) launch.args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    GCharPtr directory(g_get_current_dir());
    if (directory) launch.working_directory = directory.get();
    return launch;
}

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// How long the end of the process waits for page calls still at work: a
// notification's answer takes up to ten seconds.
constexpr std::chrono::milliseconds kCallsAtExitLimit{12000};

void* run_work(void* work) {
    (*static_cast<std::function<void()>*>(work))();
    return nullptr;
}

}  // namespace

GtkPlatform::GtkPlatform(int argc, char** argv) : launch_(launch_of(argc, argv)) {}

void GtkPlatform::fatal(std::string_view message) {
    // Straight to the descriptor: nothing buffered, nothing allocated, nothing unwound.
    write_all(STDERR_FILENO, message);
    write_all(STDERR_FILENO, "\n");
    std::abort();
}

Result<void> GtkPlatform::run_on_thread(std::size_t stack_size, std::function<void()> work) {
    pthread_attr_t attributes;
    if (const int failed = pthread_attr_init(&attributes)) return make_error(std::strerror(failed));
    int failed = pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread{};
    if (failed == 0) failed = pthread_create(&thread, &attributes, &run_work, &work);
    pthread_attr_destroy(&attributes);
    if (failed != 0) return make_error(std::strerror(failed));
    pthread_join(thread, nullptr);
    return success();
}

std::optional<config::WindowIcon> GtkPlatform::load_window_icon() { return decode_window_icon(); }

void GtkPlatform::fill_random(std::span<std::uint8_t> out) {
    while (!out.empty()) {
        const ssize_t got = ::getrandom(out.data(), out.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) fatal("the system's random source failed");
        out = out.subspan(static_cast<std::size_t>(got));
    }
}

Result<void> GtkPlatform::create_event_loop(const config::AppSettings& settings, CommandHandler commands) {
    if (!queue_.on_ui_thread()) return make_error("the event loop is created on the main thread");
    // The web engine waits for the first window: a second launch hands over
    // and ends before it would ever need one.
    settings_ = &settings;
    commands_ = std::move(commands);
    // Non-unique until the single-instance service names the application.
    application_ = GObjectRef<GtkApplication>::adopt(gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE));
    if (!application_) return make_error("the GTK application could not be created");
    g_signal_connect(application_.get(), "startup", G_CALLBACK(+[](GApplication*, gpointer icon_installed) {
                         *static_cast<bool*>(icon_installed) = install_window_icon(WebEngine::kIconName);
                     }),
                     &has_window_icon_);
    return success();
}

Result<void> GtkPlatform::start_single_instance(const std::string& identifier, std::function<void(Launch)> on_handover) {
    if (!application_) return make_error("the event loop has not been created");
    GApplication* application = G_APPLICATION(application_.get());
    g_application_set_application_id(application, application_id_for(identifier).c_str());
    g_application_set_flags(application, G_APPLICATION_HANDLES_COMMAND_LINE);
    // A second launch hands its arguments over and ends inside; only the first returns.
    return register_or_send_handover(application, launch_, std::move(on_handover));
}

Result<void> GtkPlatform::register_link_scheme(const std::string& scheme, const std::string& identifier) {
    return register_scheme_for_user(scheme, identifier);
}

Result<void> GtkPlatform::start_notifications(const std::string&,
                                              std::function<void(const ActivationReport&)> on_activation) {
    auto started = FreedesktopNotifications::start(std::move(on_activation));
    if (!started) return started.error();
    notifications_ = std::move(started).value();
    return success();
}

Result<void> GtkPlatform::show_notification(const Notification& notification) {
    if (!notifications_) return make_error("the notification service has not been started");
    return notifications_->show(notification);
}

Result<void> GtkPlatform::open_url(const std::string& url, const std::optional<std::string>& with) {
    // GIO's launching is done where GTK lives; page commands arrive on worker threads.
    auto outcome = queue_.call<std::shared_ptr<Result<void>>>(
        [&url, &with] { return std::make_shared<Result<void>>(open_with_default_handler(url, with)); });
    return *outcome;
}

Result<std::shared_ptr<Window>> GtkPlatform::build_window(WindowProperties properties) {
    if (!settings_ || !application_) return make_error("the event loop has not been created");
    if (!engine_) {
        auto engine = WebEngine::create(*settings_, commands_);
        if (!engine) return engine.error();
        engine_ = std::move(engine).value();
        engine_->set_has_window_icon(has_window_icon_);
        engine_->downloads().keep_alive(G_APPLICATION(application_.get()));
        engine_->downloads().set_notice([this](const std::string& title, const std::string& body) {
            if (notifications_) notifications_->post_notice(title, body);
        });
    }
    {
        std::lock_guard hold(windows_lock_);
        if (windows_.contains(properties.label)) return make_error("a window labelled " + properties.label + " exists");
    }
    auto window = MainWindow::open(application_.get(), *engine_, queue_, std::move(properties),
                                   [this](const std::string& label) { forget_window(label); });
    if (!window) return window.error();
    std::shared_ptr<MainWindow> built = std::move(window).value();
    {
        std::lock_guard hold(windows_lock_);
        windows_[built->label()] = built;
    }
    return std::shared_ptr<Window>(built);
}

std::shared_ptr<Window> GtkPlatform::find_window(std::string_view label) {
    std::lock_guard hold(windows_lock_);
    auto found = windows_.find(label);
    return found != windows_.end() ? found->second : nullptr;
}

void GtkPlatform::forget_window(const std::string& label) {
    {
        std::lock_guard hold(windows_lock_);
        windows_.erase(label);
        if (!windows_.empty()) return;
    }
    give_up_instance();
}

void GtkPlatform::give_up_instance() {
    // With its last window gone this instance can show no launch: the next one
    // starts as the first, while this one finishes what it still has to do.
    GApplication* application = G_APPLICATION(application_.get());
    const char* id = g_application_get_application_id(application);
    if (id != nullptr && g_application_get_is_registered(application)) {
        release_application_id(g_application_get_dbus_connection(application), id);
    }
    start_pending_restart();
}

void GtkPlatform::run_event_loop(std::function<void()> on_ready) {
    if (!application_) fatal("the event loop was run before it was created");
    struct Ready {
        std::function<void()> set_up;
        bool done = false;
    } ready{std::move(on_ready), false};
    g_signal_connect(application_.get(), "activate", G_CALLBACK(+[](GApplication* application, gpointer state) {
                         // Set-up runs once: a later activation (over D-Bus, say) finds the window built.
                         auto& once = *static_cast<Ready*>(state);
                         if (once.done) return;
                         once.done = true;
                         // Held while set-up builds the first window, so the loop does not end before it exists.
                         g_application_hold(application);
                         once.set_up();
                         g_application_release(application);
                     }),
                     &ready);
    // No arguments for GApplication: a launch link is ours to read, not a file to open.
    g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
    // The last window has closed and no download is in flight. The services
    // end before what they touch goes with the process: page calls at work
    // first (one may wait on a notification), then the notification thread,
    // which reports clicks into the window registry.
    give_up_instance();
    if (engine_) engine_->finish_calls(kCallsAtExitLimit);
    notifications_.reset();
    std::exit(0);
}

}  // namespace vanto::shell::gtk
