#pragma once

// A top-level GTK window holding one web view: the window shell's window.
//
// One class, since the window, its view and the handlers share their state
// (whether the window is closed, the view, the page's recovery); its members
// are defined in the file of their role:
//   main_window.cpp     building and ending the object, the window requests of
//                       the contract, moving the window, the destroy path;
//   web_view.cpp        open(): the view, its settings and every handler wired
//                       to it; eval(), ask() and top_level_origin();
//   navigation.cpp      top-level navigation decisions and new windows;
//   page_recovery.cpp   loads that fail, the web process ending, the offline
//                       page, reloads;
//   script_dialogs.cpp  alert/confirm/prompt/print and the dialog gate;
//   keys.cpp            the window's keys, Ctrl+wheel and pinch zoom;
//   context_menu.cpp    the window's right-click menu.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/badge.h"
#include "shell/gtk/downloads.h"
#include "shell/gtk/find_bar.h"
#include "shell/gtk/glib_handles.h"
#include "shell/gtk/link_intent.h"
#include "shell/gtk/navigation_filter.h"
#include "shell/gtk/permissions.h"
#include "shell/gtk/ui_queue.h"
#include "shell/gtk/window_state.h"
#include "shell/rules/keys.h"
#include "shell/rules/backoff.h"
#include "shell/rules/dialog_gate.h"
#include "shell/rules/frame_refusals.h"
#include "shell/rules/offline_page.h"
#include "shell/rules/page_recovery.h"
#include "shell/contract/window.h"
#include "web/result.h"

namespace vanto::shell::gtk {

class WebEngine;

class MainWindow final : public Window, public std::enable_shared_from_this<MainWindow> {
public:
    using ClosedCallback = std::function<void(const std::string& label)>;

    // User-interface thread only. Builds the window, installs the page scripts
    // and hooks, shows it and starts loading the properties' URL.
    static Result<std::shared_ptr<MainWindow>> open(GtkApplication* application, WebEngine& engine, UiQueue& queue,
                                                    WindowProperties properties, ClosedCallback on_closed);

    MainWindow(UiQueue& queue, WindowProperties properties, ClosedCallback on_closed);
    ~MainWindow() override;

    const std::string& label() const override { return label_; }

    Result<void> unminimize() override;
    Result<void> show() override;
    Result<void> set_focus() override;
    Result<void> eval(std::string script) override;
    Result<void> ask(std::string script, std::chrono::milliseconds patience, ScriptAnswer answered) override;
    std::optional<std::string> top_level_origin() override;
    Result<void> close() override;
    Result<void> minimize() override;
    Result<void> toggle_maximize() override;
    Result<bool> is_maximized() override;
    Result<void> start_dragging() override;
    Result<void> set_badge(const Badge& badge) override;

private:
    // main_window.cpp
    static Error window_gone(const std::string& label);
    static Error window_busy(const std::string& label);
    // Queues `action` for the user-interface thread; it is skipped if the window
    // is gone by the time it runs.
    Result<void> request(void (*action)(MainWindow&));
    // A move of the window by the window manager, from (x, y) in the window.
    void begin_move_from(double x, double y);
    // The page asked for a move with the button down: it starts once the
    // pointer has gone past the drag threshold, as a title bar's does, so
    // that a double-click still reaches the page.
    void arm_move();
    static void on_pointer_motion(GtkEventControllerMotion* controller, double x, double y, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);

    // keys.cpp: the window's own keys and menu (see shell/rules/keys.h, shell/rules/context_menu.h).
    void install_desktop_behaviour();
    bool act_on(KeyAction action);
    static gboolean on_key_pressed(GtkEventControllerKey* controller, guint keyval, guint keycode,
                                   GdkModifierType state, gpointer self);
    static gboolean on_pinch(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer self);
    static gboolean on_scroll(GtkEventControllerScroll* controller, double dx, double dy, gpointer self);
    // context_menu.cpp
    static gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                                    gpointer self);

    // navigation.cpp
    // Puts the prepared rule list (or none) in place and makes the navigation
    // decisions that waited for it.
    void settle_top_level_filter(Result<FilterPtr> filter);
    // Judges one navigation action (the caller has taken it on: the decision is made here).
    void decide_navigation(WebKitPolicyDecision* decision);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static void on_link_intent(WebKitUserContentManager* manager, JSCValue* value, gpointer self);
    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);

    // page_recovery.cpp
    void reload_page(bool bypass_cache);
    // The page the window should show: the last service page it committed, or its first page.
    std::string service_uri() const;
    // Loads service_uri() after `delay`, replacing any load already waiting.
    void reload_service_after(std::chrono::milliseconds delay);
    void load_service_page(const std::string& uri);
    void cancel_reload();
    // Shows the shell's own page for `reason` in place of the top-level document `failed_uri`.
    void show_offline_page(OfflineReason reason, const std::string& failed_uri);
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error,
                                   gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer self);
    static void on_resource_load_started(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                                         gpointer self);
    // The load of `resource`, which asked for `first_uri` first, failed with `error`.
    void note_failed_resource(WebKitWebResource* resource, const std::string& first_uri, const GError* error);
    static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);

    // script_dialogs.cpp
    void print_page();
    static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
    static gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer self);
    static void on_user_activation(WebKitUserContentManager* manager, JSCValue* value, gpointer self);

    UiQueue& queue_;
    const std::string label_;
    NavigationHook on_navigation_;
    const std::optional<NavigationScope> scope_;
    NewWindowHook on_new_window_;
    ClosedCallback on_closed_;
    std::atomic<bool> closed_{false};
    // User-interface thread only.
    // GTK's list of toplevels owns the window: destroying it (closing) ends
    // it, and with it this object's hold on the view.
    GtkWindow* window_ = nullptr;
    GObjectRef<WebKitWebView> view_;
    // Whether a content rule list keeps the top-level document in the navigation
    // scope. Without one (a window with no scope, or a rule list that did not
    // compile) every navigation is taken for a top-level one: sub-frames then
    // miss out, but the top-level document can never leave the scope.
    bool top_level_filtered_ = false;
    // The rule list is being prepared: navigations wait for it, so that none is
    // judged by a different rule than the next one. Only the first page's can
    // arrive in that time.
    bool filter_pending_ = false;
    std::vector<GObjectRef<WebKitPolicyDecision>> waiting_decisions_;
    LinkIntent link_intent_;
    DownloadSaver* downloads_ = nullptr;  // the engine's, which outlives every window
    PagePermissions* permissions_ = nullptr;  // the engine's
    LauncherBadge* badge_ = nullptr;          // the engine's
    std::string title_;
    std::string first_uri_;
    std::string last_service_uri_;
    PageRecovery recovery_;
    FrameRefusals frame_refusals_;
    Backoff crash_backoff_{kWebProcessRestart};
    DialogGate dialog_gate_;
    Backoff offline_backoff_{kServiceRetry};
    guint reload_source_ = 0;
    gulong network_handler_ = 0;
    std::unique_ptr<FindBar> find_bar_;
    std::unique_ptr<WindowStateKeeper> state_keeper_;
    // The zoom level a pinch began at: the pinch steps from there.
    double pinch_start_ = 1.0;
    // A move the page asked for, waiting for the pointer to pass the drag threshold.
    bool move_armed_ = false;
    double armed_x_ = 0;
    double armed_y_ = 0;
};

}  // namespace vanto::shell::gtk
