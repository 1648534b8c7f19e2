/*
 * Builds a main window around one web view, and answers requests that may come from other threads.
 * open() runs on the user-interface thread: it creates the window object, starts preparing the
 * navigation rule list, fills the script manager, creates the view on it, lays out the GTK window
 * and connects the signals, and loads the first page last. From then on those signals drive the
 * window. top_level_origin() waits for an answer from the user-interface thread, while eval()
 * queues its script and returns; both check closed_ again once they are on that thread.
 */
#include "shell/gtk/main_window.h"

#include <string>
#include <string_view>
#include <utility>

#include "shell/gtk/bridge_transport.h"
#include "shell/gtk/clipboard_text.h"
#include "shell/gtk/engine_settings.h"
#include "shell/gtk/full_screen.h"
#include "shell/gtk/navigation_filter.h"
#include "shell/gtk/page_scripts.h"
#include "shell/gtk/resize_border.h"
#include "shell/gtk/user_activation.h"
#include "shell/gtk/web_engine.h"
#include "shell/contract/developer_tools.h"

namespace vanto::shell::gtk {
namespace {

// Once the first page has loaded (or failed to), the engine sets up spelling.
void start_spell_checking_after_load(WebKitWebView* view, WebKitLoadEvent event, gpointer engine) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    // Matches on function and data together, so `engine` must be the pointer given when
    // connecting. Each window has its own handler; the engine's flag absorbs the repeats from
    // further windows.
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&start_spell_checking_after_load), engine);
    static_cast<WebEngine*>(engine)->start_spell_checking();
}

// The start of the window's stored rule list names: labels are the caller's
// text, and no label's stem begins another's.
std::string filter_stem(std::string_view label) {
    std::string stem = "top-level-";
    // Hyphens in a label become underscores, so the closing hyphen marks its end: "a" gives
    // "top-level-a-", which does not begin "top-level-ab-", and "main-1" gives
    // "top-level-main_1-".
    for (const char c : label) stem += g_ascii_isalnum(c) ? c : '_';
    return stem + '-';
}

}  // namespace

Result<std::shared_ptr<MainWindow>> MainWindow::open(GtkApplication* application, WebEngine& engine, UiQueue& queue,
                                                    WindowProperties properties, ClosedCallback on_closed) {
    if (!queue.on_ui_thread()) return make_error("windows are built on the user-interface thread");
    // These copies are taken first because `properties` is moved into the window object below and
    // must not be read after that.
    const std::string title = properties.title;
    const std::string page_script = properties.page_script;
    // The window learns of the user's presses through a script world of its own, not through marked dialogs.
    const std::string frame_script = with_activation_mark(properties.frame_script, "");
    const LogicalSize size = properties.inner_size;
    const std::optional<LogicalSize> minimum = properties.min_inner_size;
    const bool decorations = properties.decorations;
    const bool keeps_state = properties.keeps_state;
    const std::optional<web::Url> url = properties.url;
    const std::optional<NavigationScope> scope = properties.navigation_scope;

    auto window = std::make_shared<MainWindow>(queue, std::move(properties), std::move(on_closed));
    window->title_ = title;
    window->downloads_ = &engine.downloads();
    window->permissions_ = &engine.permissions();
    window->badge_ = &engine.badge();
    if (url) window->first_uri_ = std::string(url->href());
    // A scope without a navigation hook is not enough: the rule list and the link intents are set
    // up when both are present.
    const bool scoped = scope.has_value() && window->on_navigation_;
    if (scoped) {
        // The engine's processes start with the first page while the list is
        // prepared on the engine's own threads; that page's navigation waits
        // for the list.
        window->filter_pending_ = true;
        // Weak, so that a preparation still running does not keep the window alive; if the window
        // has gone, the result is dropped.
        std::weak_ptr<MainWindow> weak = window;
        prepare_navigation_filter(engine.filter_store(), filter_stem(window->label_), *scope,
                                  [weak](Result<FilterPtr> filter) {
                                      if (auto self = weak.lock()) self->settle_top_level_filter(std::move(filter));
                                  });
    }
    auto scripts = page_scripts(page_script, frame_script);
    PagePermissions::install_script(scripts.get());
    install_user_activation(scripts.get());
    // No page is loaded yet, so no message can be missed between registering the handler and
    // connecting here. The part after "::" limits the signal to this one handler.
    g_signal_connect(scripts.get(), (std::string("script-message-received::") + kUserActivationHandler).c_str(),
                     G_CALLBACK(&MainWindow::on_user_activation), window.get());
    if (scoped) {
        install_link_intent(scripts.get());
        g_signal_connect(scripts.get(), (std::string("script-message-received::") + kLinkIntentHandler).c_str(),
                         G_CALLBACK(&MainWindow::on_link_intent), window.get());
    }
    // These three properties can be set only at construction, so the scripts and the session have
    // to be ready by now.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine.context(), "network-session",
                                              engine.session(), "user-content-manager", scripts.get(), nullptr));
    if (view == nullptr) return make_error("the web view could not be created");
    window->view_ = GObjectRef<WebKitWebView>::retain(view);
    // The view carries its own copy of the label, freed with g_free when the view goes, so it does
    // not depend on the window object.
    g_object_set_data_full(G_OBJECT(view), kWindowLabelKey, g_strdup(window->label_.c_str()), g_free);
    engine.permissions().watch(view);
    follow_full_screen(view, engine.permissions());

    GtkWidget* widget = gtk_application_window_new(application);
    // GTK itself holds a toplevel window until it is destroyed; this is a plain pointer, valid up
    // to then.
    window->window_ = GTK_WINDOW(widget);
    GtkWindow* gtk_window = window->window_;
    gtk_window_set_title(gtk_window, title.c_str());
    gtk_window_set_decorated(gtk_window, decorations);
    gtk_window_set_default_size(gtk_window, static_cast<int>(size.width), static_cast<int>(size.height));
    if (engine.has_window_icon()) gtk_window_set_icon_name(gtk_window, WebEngine::kIconName);
    if (minimum) {
        // Set on the view, not on the window: a minimum of 400 by 300 holds for the page itself,
        // and an open find bar needs room on top of it.
        gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(minimum->width),
                                    static_cast<int>(minimum->height));
    }
    window->find_bar_ = std::make_unique<FindBar>(view);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // The view takes the spare height, which leaves the find bar at its natural one.
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    gtk_box_append(GTK_BOX(column), GTK_WIDGET(view));
    // Below the page, so that the page's own title strip stays at the top.
    gtk_box_append(GTK_BOX(column), window->find_bar_->widget());
    // An undecorated window has no frame to resize it by: a band along its border serves.
    if (decorations) {
        gtk_window_set_child(gtk_window, column);
    } else {
        set_child_inside_resize_border(gtk_window, column);
    }
    if (keeps_state) {
        // Comes after the default size, so that restored state can replace it, and before the
        // window is presented.
        window->state_keeper_ = std::make_unique<WindowStateKeeper>(engine.state_file());
        window->state_keeper_->restore_and_follow(gtk_window, view);
    }
    window->install_desktop_behaviour();
    serve_large_clipboard_texts(widget);
    apply_desktop_settings(view, kDeveloperTools);

    // The handlers get a plain pointer that holds no reference, so they must be disconnected
    // before the window object is freed.
    g_signal_connect(view, "decide-policy", G_CALLBACK(&MainWindow::on_decide_policy), window.get());
    g_signal_connect(view, "create", G_CALLBACK(&MainWindow::on_create), window.get());
    g_signal_connect(widget, "destroy", G_CALLBACK(&MainWindow::on_destroy), window.get());
    g_signal_connect(view, "context-menu", G_CALLBACK(&MainWindow::on_context_menu), window.get());
    g_signal_connect(view, "script-dialog", G_CALLBACK(&MainWindow::on_script_dialog), window.get());
    g_signal_connect(view, "print", G_CALLBACK(&MainWindow::on_print), window.get());
    g_signal_connect(view, "load-failed", G_CALLBACK(&MainWindow::on_load_failed), window.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(&MainWindow::on_load_changed), window.get());
    // The data here is the engine, so disconnecting by the window's pointer does not remove this
    // handler.
    g_signal_connect(view, "load-changed", G_CALLBACK(&start_spell_checking_after_load), &engine);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&MainWindow::on_web_process_terminated),
                     window.get());
    g_signal_connect(view, "resource-load-started", G_CALLBACK(&MainWindow::on_resource_load_started), window.get());
    // The network monitor is shared by the process and outlives the window, so the handler's id is
    // kept for disconnecting it.
    window->network_handler_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                                G_CALLBACK(&MainWindow::on_network_changed), window.get());

    gtk_window_present(gtk_window);
    // Last, so that the first navigation finds every handler connected. Without a URL the window
    // opens with nothing loaded.
    if (url) window->load_service_page(std::string(url->href()));
    return window;
}

// Blocks the caller until the user-interface thread has answered. A closed window gives no value;
// an address that does not parse gives the text "null", and a view without an address counts as
// "about:blank".
std::optional<std::string> MainWindow::top_level_origin() {
    if (closed_) return std::nullopt;
    auto self = shared_from_this();
    return queue_.call<std::optional<std::string>>([self]() -> std::optional<std::string> {
        // The window may have closed between the first check and this task's turn, and then there
        // may be no view to ask.
        if (self->closed_) return std::nullopt;
        const char* uri = webkit_web_view_get_uri(self->view_.get());
        const auto url = web::parse_url(uri != nullptr ? uri : "about:blank");
        return url ? url->origin() : std::string("null");
    });
}

// Success means the script was queued, not that it ran: a window closed in the meantime drops it
// silently, and no callback is passed, so its result and any exception go unreported. The task's
// shared reference keeps the window object alive until then.
Result<void> MainWindow::eval(std::string script) {
    if (closed_) return window_gone(label_);
    const bool queued = queue_.try_post([self = shared_from_this(), script = std::move(script)] {
        if (self->closed_) return;
        webkit_web_view_evaluate_javascript(self->view_.get(), script.c_str(), static_cast<gssize>(script.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    });
    // A refused post is reported at once instead of waiting for room.
    if (!queued) return window_busy(label_);
    return success();
}

}  // namespace vanto::shell::gtk
