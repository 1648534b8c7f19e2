#pragma once

// What fills the Linux shell's window: the web view with the find bar below
// it, the view's engine adapter and page session, and what the user does to
// the page (keys, zoom, the context menu, print). The window itself (the
// contract's requests, its move, its end) is MainWindow's.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "shell/contract/window.h"
#include "shell/gtk/find_bar.h"
#include "shell/gtk/page_feed.h"
#include "shell/gtk/script_question.h"
#include "shell/gtk/webkit_engine.h"
#include "shell/gtk/window_state.h"
#include "shell/rules/keys.h"
#include "shell/session/page_session.h"
#include "web/result.h"

namespace vanto::shell::gtk {

class WebEngine;

class WindowContent {
public:
    // User-interface thread. Builds the view into `window`, installs the page
    // scripts and the handlers, and starts loading the properties' URL.
    // `window` and `shared` outlive the content.
    static Result<std::unique_ptr<WindowContent>> create(GtkWindow* window, WebEngine& shared,
                                                         const WindowProperties& properties);
    ~WindowContent();
    WindowContent(const WindowContent&) = delete;
    WindowContent& operator=(const WindowContent&) = delete;

    // The window is being destroyed: what it keeps is saved, its permission
    // requests are denied.
    void closing();

    void eval(std::string_view script) { engine_->evaluate(script); }
    // Runs `script` for its value (see script_question.h).
    void ask(std::string_view script, std::chrono::milliseconds patience, std::shared_ptr<FirstAnswer> answer) {
        ask_view(engine_->view(), script, patience, std::move(answer));
    }
    // The serialised origin of the top-level document ("null" for one of no origin).
    std::string top_level_origin() const;

    // The window's own keys and wheel: whether the action was taken.
    bool act_on(KeyAction action);
    void pinch_began() { pinch_start_ = engine_->zoom(); }
    void pinched(double scale) { session_->pinch(pinch_start_, scale); }

private:
    WindowContent(GtkWindow* window, WebEngine& shared) : window_(window), shared_(shared) {}

    void build_view(const WindowProperties& properties);
    void lay_out(const WindowProperties& properties);
    void print_page();
    static gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                                    gpointer self);

    GtkWindow* window_;
    WebEngine& shared_;
    std::unique_ptr<WebKitEngine> engine_;
    std::unique_ptr<PageSession> session_;
    std::unique_ptr<PageFeed> feed_;
    std::unique_ptr<FindBar> find_bar_;
    std::unique_ptr<WindowStateKeeper> state_keeper_;
    // The zoom level a pinch began at: the pinch steps from there.
    double pinch_start_ = 1.0;
    // What late callbacks find: this content while it lives.
    std::shared_ptr<WindowContent*> alive_ = std::make_shared<WindowContent*>(this);
};

}  // namespace vanto::shell::gtk
