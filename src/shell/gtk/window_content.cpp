#include "shell/gtk/window_content.h"

#include <string>
#include <string_view>
#include <utility>

#include "embedded/bridge_transport_js.h"
#include "shell/contract/developer_tools.h"
#include "shell/gtk/bridge_transport.h"
#include "shell/gtk/clipboard_text.h"
#include "shell/gtk/context_menu.h"
#include "shell/gtk/engine_settings.h"
#include "shell/gtk/full_screen.h"
#include "shell/gtk/keys.h"
#include "shell/gtk/link_intent.h"
#include "shell/gtk/public_suffixes.h"
#include "shell/gtk/resize_border.h"
#include "shell/gtk/user_activation.h"
#include "shell/gtk/web_engine.h"

namespace vanto::shell::gtk {
namespace {

// Once the first page has loaded (or failed to), the engine sets up spelling.
void start_spell_checking_after_load(WebKitWebView* view, WebKitLoadEvent event, gpointer engine) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&start_spell_checking_after_load), engine);
    static_cast<WebEngine*>(engine)->start_spell_checking();
}

// The start of the window's stored rule list names: labels are the caller's
// text, and no label's stem begins another's.
std::string filter_stem(std::string_view label) {
    std::string stem = "top-level-";
    for (const char c : label) stem += g_ascii_isalnum(c) ? c : '_';
    return stem + '-';
}

SessionSetup session_setup(const WebEngine& shared, const WindowProperties& properties) {
    SessionSetup setup{shared.service(), properties.title, std::nullopt, properties.navigation_scope.has_value(),
                       properties.on_navigation, properties.on_new_window};
    if (properties.url) setup.first_url = std::string(properties.url->href());
    setup.registrable_domain = &registrable_domain;
    return setup;
}

void add_page_scripts(WebKitEngine& engine, const WindowProperties& properties, bool scoped) {
    // The window learns of the user's presses through a script world of its
    // own, not through marked dialogs.
    const std::string frame_script = with_activation_mark(properties.frame_script, "");
    // The bridge's own library before the page script: the page bridge script looks it up at each call.
    for (const auto& [source, frames] :
         {std::pair{std::string_view(frame_script), ScriptFrames::every_frame},
          std::pair{embedded::bridge_transport_js_text(), ScriptFrames::top_level},
          std::pair{std::string_view(properties.page_script), ScriptFrames::top_level}}) {
        if (!source.empty()) engine.add_page_script(PageScript{std::string(source), ScriptWorld::page, frames});
    }
    WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(engine.view());
    PagePermissions::install_script(scripts);
    install_user_activation(scripts);
    if (scoped) install_link_intent(scripts);
}

}  // namespace

Result<std::unique_ptr<WindowContent>> WindowContent::create(GtkWindow* window, WebEngine& shared,
                                                             const WindowProperties& properties) {
    std::unique_ptr<WindowContent> content(new WindowContent(window, shared));
    content->build_view(properties);
    if (!content->engine_) return make_error("the web view could not be created");
    content->lay_out(properties);
    content->session_->start();
    return content;
}

void WindowContent::build_view(const WindowProperties& properties) {
    auto scripts = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared_.context(),
                                              "network-session", shared_.session(), "user-content-manager",
                                              scripts.get(), nullptr));
    if (view == nullptr) return;
    // GTK's widget tree owns the view once it is placed; the engine holds a reference of its own.
    engine_ = std::make_unique<WebKitEngine>(view, shared_.downloads());
    session_ = std::make_unique<PageSession>(*engine_, session_setup(shared_, properties));
    feed_ = std::make_unique<PageFeed>(*engine_, *session_, shared_.permissions());
    g_object_set_data_full(G_OBJECT(view), kWindowLabelKey, g_strdup(properties.label.c_str()), g_free);
    const bool scoped = properties.navigation_scope.has_value() && properties.on_navigation;
    add_page_scripts(*engine_, properties, scoped);
    if (scoped) {
        // The engine's processes start with the first page while the list is
        // prepared on the engine's own threads; that page's navigation waits for it.
        feed_->await_filter();
        std::weak_ptr<WindowContent*> weak = alive_;
        prepare_navigation_filter(shared_.filter_store(), filter_stem(properties.label), *properties.navigation_scope,
                                  [weak](Result<FilterPtr> filter) {
                                      if (auto self = weak.lock()) (*self)->feed_->settle_filter(std::move(filter));
                                  });
    }
    shared_.permissions().watch(view, *session_);
    follow_full_screen(view, shared_.permissions());
    serve_large_clipboard_texts(GTK_WIDGET(window_));
    apply_desktop_settings(view, kDeveloperTools);
    g_signal_connect(view, "context-menu", G_CALLBACK(&WindowContent::on_context_menu), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(&start_spell_checking_after_load), &shared_);
}

void WindowContent::lay_out(const WindowProperties& properties) {
    WebKitWebView* view = engine_->view();
    if (properties.min_inner_size) {
        gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(properties.min_inner_size->width),
                                    static_cast<int>(properties.min_inner_size->height));
    }
    find_bar_ = std::make_unique<FindBar>(view);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    gtk_box_append(GTK_BOX(column), GTK_WIDGET(view));
    // Below the page, so that the page's own title strip stays at the top.
    gtk_box_append(GTK_BOX(column), find_bar_->widget());
    // An undecorated window has no frame to resize it by: a band along its border serves.
    if (properties.decorations) {
        gtk_window_set_child(window_, column);
    } else {
        set_child_inside_resize_border(window_, column);
    }
    if (properties.keeps_state) {
        state_keeper_ = std::make_unique<WindowStateKeeper>(shared_.state_file());
        state_keeper_->restore_and_follow(window_, view);
    }
    follow_window_keys(window_, *this);
}

WindowContent::~WindowContent() {
    forget_window_keys(window_, *this);
    if (engine_) g_signal_handlers_disconnect_by_data(engine_->view(), this);
}

void WindowContent::closing() {
    if (state_keeper_) {
        state_keeper_->save_now();
        state_keeper_->stop();
    }
    if (engine_) shared_.permissions().forget(engine_->view());
}

std::string WindowContent::top_level_origin() const {
    const auto url = web::parse_url(engine_->current_url());
    return url ? url->origin() : std::string("null");
}

bool WindowContent::act_on(KeyAction action) {
    switch (action) {
    case KeyAction::none: return false;
    case KeyAction::reload: session_->reload(false); return true;
    case KeyAction::hard_reload: session_->reload(true); return true;
    case KeyAction::zoom_in: session_->zoom(ZoomStep::in); return true;
    case KeyAction::zoom_out: session_->zoom(ZoomStep::out); return true;
    case KeyAction::zoom_reset: session_->zoom(ZoomStep::reset); return true;
    case KeyAction::find: find_bar_->open(); return true;
    case KeyAction::print: print_page(); return true;
    case KeyAction::close_window: gtk_window_close(window_); return true;
    case KeyAction::inspect: webkit_web_inspector_show(webkit_web_view_get_inspector(engine_->view())); return true;
    case KeyAction::swallow: return true;
    }
    return false;
}

void WindowContent::print_page() {
    // The user's own key: not held back by the page's dialog limit. The top-level document is printed.
    auto operation = GObjectRef<WebKitPrintOperation>::adopt(webkit_print_operation_new(engine_->view()));
    webkit_print_operation_run_dialog(operation.get(), window_);
}

gboolean WindowContent::on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                                        gpointer self) {
    std::weak_ptr<WindowContent*> weak = static_cast<WindowContent*>(self)->alive_;
    // The user's explicit choice of the browser for this link; the new-window rules still judge it.
    auto open_in_browser = [weak](const std::string& uri) {
        if (auto target = weak.lock()) (*target)->session_->new_window_requested(uri);
    };
    // The user's pick of "Save image as…" is a click on that download, whoever's the image is.
    auto save_chosen = [weak](const std::string& uri) {
        if (auto target = weak.lock()) (*target)->session_->download_chosen(uri);
    };
    return shape_context_menu(view, menu, hit, std::move(open_in_browser), std::move(save_chosen)) ? FALSE : TRUE;
}

}  // namespace vanto::shell::gtk
