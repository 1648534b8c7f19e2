#pragma once

// The window-shell contract: what each real shell (GTK, Win32) and the
// in-memory test shell implement. The portable core never sees a toolkit or
// OS type; everything it asks of the platform goes through this interface.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/window_icon.h"
#include "shell/contract/services.h"
#include "shell/contract/window.h"
#include "web/result.h"

namespace vanto::config {
struct AppSettings;
}

namespace vanto::shell {

// Who made a page-to-shell call: the frame that made it, never the top document.
struct CallerContext {
    std::string window_label;
    std::string webview_label;
    bool local = false;  // served by the shell's own asset origin
    std::string url;     // the calling frame's current URL
};

// The answer to one page call: on success `json` is the JSON value the page's
// promise resolves with; on failure `json` is the message text it rejects with.
struct CommandReply {
    bool ok = false;
    std::string json;
};

using CommandHandler =
    std::function<CommandReply(const CallerContext& caller, std::string_view command, std::string_view args_json)>;

class Platform {
public:
    virtual ~Platform() = default;

    // The operating system's name as the pages see it: "windows" or "linux".
    virtual std::string_view os_name() const = 0;

    // This process's own launch: its arguments and working directory.
    virtual Launch this_launch() const = 0;

    // Writes `message` and a line feed to standard error, then ends the
    // process at once through the OS fail-fast path: no unwinding, no clean-up.
    [[noreturn]] virtual void fatal(std::string_view message) = 0;

    // Runs `work` on a new thread with a stack of `stack_size` bytes and waits
    // for it. Fails (with the OS's description) only if the thread cannot be made.
    virtual Result<void> run_on_thread(std::size_t stack_size, std::function<void()> work) = 0;

    // The window's default icon from the executable's own resources; nothing
    // when it cannot be loaded, which is not an error.
    virtual std::optional<config::WindowIcon> load_window_icon() = 0;

    // The OS cryptographic random source. It has no failure result.
    virtual void fill_random(std::span<std::uint8_t> out) = 0;

    // Creates the event loop and the window shell's own internal services.
    // Page-to-shell calls are handed to `commands` (on a thread of the window
    // shell's choosing) after the shell has worked out the caller.
    virtual Result<void> create_event_loop(const config::AppSettings& settings, CommandHandler commands) = 0;

    // Single-instance service. Either this launch becomes the instance of
    // `identifier` and the call succeeds — from then on each hand-over received is
    // passed to `on_handover` on the main thread, one at a time — or another
    // instance runs, and this launch hands `this_launch()` over to it and ends the
    // process with status 0 without returning.
    virtual Result<void> start_single_instance(const std::string& identifier,
                                               std::function<void(Launch)> on_handover) = 0;

    // Link-scheme service, OS side: registers `scheme` for the current user so
    // that opening one of its links starts this executable, the link as its only argument.
    virtual Result<void> register_link_scheme(const std::string& scheme, const std::string& identifier) = 0;

    // Notification service, OS side. `on_activation` is called on a thread of
    // the service's own, once per activation of a notification it showed.
    virtual Result<void> start_notifications(const std::string& identifier,
                                             std::function<void(const ActivationReport&)> on_activation) = 0;
    virtual Result<void> show_notification(const Notification& notification) = 0;

    // Updater service, OS side. A window shell without one keeps these
    // defaults: nothing is ever ready and each call says so.
    // Begins watching for (or fetching) a new version of the shell; `on_ready`
    // is called on any thread when one is in place.
    virtual Result<void> start_updates(std::function<void(const UpdateReady&)> on_ready);
    // Shows the shell's own notice, never routed to a page: a click on it calls
    // `on_click`, on a thread of the notification service's own.
    virtual Result<void> show_update_notice(const UpdateNotice& notice, std::function<void()> on_click);
    // Ends this process so that the new version runs in its place, as the
    // instance of this session once this process has gone. Returns only when
    // that cannot be done, and this process then goes on as it was.
    virtual Result<void> restart_into_update();

    // URL opener: hands `url` to the OS default handler for its scheme, or to
    // the named application.
    virtual Result<void> open_url(const std::string& url, const std::optional<std::string>& with) = 0;

    // Window shell.
    virtual Result<std::shared_ptr<Window>> build_window(WindowProperties properties) = 0;
    // Any thread. Nothing once the window has been closed.
    virtual std::shared_ptr<Window> find_window(std::string_view label) = 0;
    // Calls `on_ready` once on the main thread when the loop runs; when the last
    // window closes the loop ends and the process exits with status 0.
    [[noreturn]] virtual void run_event_loop(std::function<void()> on_ready) = 0;
};

}  // namespace vanto::shell
