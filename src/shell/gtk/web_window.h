#pragma once

// A top-level GTK window holding one web view: the window shell's window.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/gtk/glib_handles.h"
#include "shell/gtk/link_intent.h"
#include "shell/gtk/ui_queue.h"
#include "shell/window.h"
#include "web/result.h"

namespace vanto::shell::gtk {

class WebEngine;

class WebWindow final : public Window, public std::enable_shared_from_this<WebWindow> {
public:
    using ClosedCallback = std::function<void(const std::string& label)>;

    // User-interface thread only. Builds the window, installs the page scripts
    // and hooks, shows it and starts loading the properties' URL.
    static Result<std::shared_ptr<WebWindow>> open(GtkApplication* application, WebEngine& engine, UiQueue& queue,
                                                   WindowProperties properties, ClosedCallback on_closed);

    WebWindow(UiQueue& queue, WindowProperties properties, ClosedCallback on_closed);
    ~WebWindow() override;

    const std::string& label() const override { return label_; }

    Result<void> unminimize() override;
    Result<void> show() override;
    Result<void> set_focus() override;
    Result<void> eval(std::string script) override;
    Result<void> close() override;
    Result<void> minimize() override;
    Result<void> toggle_maximize() override;
    Result<bool> is_maximized() override;
    Result<void> start_dragging() override;

private:
    // Queues `action` for the user-interface thread; it is skipped if the window
    // is gone by the time it runs.
    Result<void> request(void (*action)(WebWindow&));
    void begin_move();

    // Starts loading the first page, once the top-level filter (if any) is in place.
    void load_first_page(const std::optional<web::Url>& url);
    void decide_top_level_response(WebKitResponsePolicyDecision* decision);

    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error,
                                   gpointer self);
    static void on_link_intent(WebKitUserContentManager* manager, JSCValue* value, gpointer self);
    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);

    UiQueue& queue_;
    const std::string label_;
    NavigationHook on_navigation_;
    const std::optional<NavigationScope> scope_;
    NewWindowHook on_new_window_;
    ClosedCallback on_closed_;
    std::atomic<bool> closed_{false};
    // User-interface thread only.
    GObjectRef<GtkWindow> window_;
    GObjectRef<WebKitWebView> view_;
    // Whether a content rule list keeps the top-level document in the navigation
    // scope. Without one (a window with no scope, or a rule list that did not
    // compile) every navigation is taken for a top-level one: sub-frames then
    // miss out, but the top-level document can never leave the scope.
    bool top_level_filtered_ = false;
    LinkIntent link_intent_;
};

}  // namespace vanto::shell::gtk
