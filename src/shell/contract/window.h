#pragma once

// A window of the window shell and the properties it is built from.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/contract/badge.h"
#include "shell/contract/script_answer.h"
#include "shell/rules/logical_size.h"
#include "shell/rules/navigation_scope.h"
#include "web/result.h"
#include "web/url.h"

namespace vanto::shell {

enum class NavigationDecision { allow, deny };

// What the window shell offers as an answer to a page's request for a new window.
enum class NewWindowResponse { allow, create_window, deny };

// The window shell's description of a requested window. A platform may hang
// handles on it (the opener web view, its environment); they are released
// when the value is destroyed.
struct NewWindowFeatures {
    std::shared_ptr<void> platform_handles;
};

using NavigationHook = std::function<NavigationDecision(const web::Url&)>;
using NewWindowHook = std::function<NewWindowResponse(const web::Url&, NewWindowFeatures)>;

// Where the frame script holds the mark a window shell puts on the dialogs the
// service opens for the user's own press (see frame_dialogs.js): a random
// secret of the shell's, or nothing where the shell learns of the user's
// presses in its own way.
inline constexpr std::string_view kActivationMarkPlaceholder = "__VANTO_ACTIVATION_MARK__";

// `frame_script` with the shell's mark in its placeholder.
std::string with_activation_mark(std::string frame_script, std::string_view mark);

struct WindowProperties {
    std::string label;
    std::optional<web::Url> url;  // an external URL, loaded after the navigation hook allows it
    std::string title;
    std::string page_script;  // injected into the top-level document only, before the page's scripts
    std::string frame_script;  // injected into every document, sub-frames' included, before all others
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_inner_size;
    bool decorations = true;
    // The window's size, maximized state and zoom come back at the next start.
    bool keeps_state = false;
    NavigationHook on_navigation;  // main thread, top-level navigations, the initial load included
    // Where `on_navigation` allows with no side effect; a shell whose engine
    // cannot tell top-level from sub-frame navigations needs it.
    std::optional<NavigationScope> navigation_scope;
    NewWindowHook on_new_window;   // main thread, every new-window request
};

// More than a busy page's worth of window requests and scripts waiting for a
// window shell's user-interface thread between two turns of its loop; past it
// a request is refused, so that a page outrunning that thread cannot grow the
// queue without end.
inline constexpr std::size_t kMaxWaitingRequests = 4096;

// Every operation may be called from any thread: the window shell carries the
// requests out on its user-interface thread in the order they were made. A
// request on a window that has been closed fails.
class Window {
public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;

    virtual Result<void> unminimize() = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> set_focus() = 0;
    // Queues `script` to run in the document the window shows when it runs;
    // the script's result is not reported.
    virtual Result<void> eval(std::string script) = 0;
    // Queues `script` as eval does and hands `answered`, once, on the
    // user-interface thread, the script's completion value as JSON; or nothing
    // when the script threw, its document went before it ended, the value has
    // no JSON form, or `patience` passed first (a page busy in a long script).
    // A request that fails calls nothing.
    virtual Result<void> ask(std::string script, std::chrono::milliseconds patience, ScriptAnswer answered) {
        (void)script, (void)patience, (void)answered;
        return make_error("this window shell reads no script's value");
    }
    // The serialised origin of the top-level document the window shows now
    // ("null" for a document of no origin); nothing when the window is gone
    // or the shell cannot tell.
    virtual std::optional<std::string> top_level_origin() { return std::nullopt; }

    // Requests that pages make through the window commands.
    virtual Result<void> close() = 0;
    virtual Result<void> minimize() = 0;
    virtual Result<void> toggle_maximize() = 0;
    virtual Result<bool> is_maximized() = 0;
    virtual Result<void> start_dragging() = 0;
    // The application's unread badge (dock entry, taskbar button), which this window's pages set.
    virtual Result<void> set_badge(const Badge&) { return make_error("this window shell shows no badge"); }
};

// Unminimize, show, then focus; a failed request does not stop the others.
void bring_to_front(Window& window);

}  // namespace vanto::shell
