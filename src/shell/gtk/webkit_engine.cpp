#include "shell/gtk/webkit_engine.h"

#include <utility>

#include "shell/gtk/downloads.h"
#include "shell/gtk/monotonic_clock.h"
#include "shell/gtk/page_scripts.h"
#include "shell/gtk/user_activation.h"

namespace vanto::shell::gtk {

struct WebKitEngine::Later {
    WebKitEngine* engine;
    LaterId id;
    std::function<void()> task;
};

WebKitEngine::WebKitEngine(WebKitWebView* view, DownloadSaver& downloads)
    : view_(GObjectRef<WebKitWebView>::retain(view)), downloads_(downloads) {}

WebKitEngine::~WebKitEngine() {
    for (const auto& [id, source] : tasks_) g_source_remove(source);
}

void WebKitEngine::load_impl(std::string_view url) { webkit_web_view_load_uri(view_.get(), std::string(url).c_str()); }

void WebKitEngine::load_own_page_impl(std::string_view html, std::string_view url) {
    const std::string page(html);
    const std::string at(url);
    // WebKitGTK's alternate HTML stands in for the failed page under its URL,
    // as the engine's own error pages do. With that URL as its base it also
    // has the failed page's origin (without a base the engine gives it an
    // opaque one), so its strip's calls reach the bridge as the service's own.
    webkit_web_view_load_alternate_html(view_.get(), page.c_str(), at.c_str(), at.c_str());
}

void WebKitEngine::reload_impl(bool bypass_cache) {
    if (bypass_cache) {
        webkit_web_view_reload_bypass_cache(view_.get());
    } else {
        webkit_web_view_reload(view_.get());
    }
}

std::string WebKitEngine::current_url_impl() const {
    const char* uri = webkit_web_view_get_uri(view_.get());
    return uri != nullptr ? uri : "";
}

void WebKitEngine::evaluate_impl(std::string_view script) {
    webkit_web_view_evaluate_javascript(view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void WebKitEngine::add_page_script_impl(const PageScript& script) {
    const auto frames = script.frames == ScriptFrames::every_frame ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES
                                                                   : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    add_user_script(webkit_web_view_get_user_content_manager(view_.get()), script.source, frames,
                    script.world == ScriptWorld::shell ? kShellScriptWorld : nullptr);
}

LaterId WebKitEngine::run_later_impl(std::chrono::milliseconds delay, std::function<void()> task) {
    const LaterId id = next_task_++;
    auto* later = new Later{this, id, std::move(task)};
    const guint source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
            auto& due = *static_cast<Later*>(data);
            due.engine->tasks_.erase(due.id);
            // Moved out: the task may start another one.
            auto run = std::move(due.task);
            run();
            return G_SOURCE_REMOVE;
        },
        later, [](gpointer data) { delete static_cast<Later*>(data); });
    tasks_.emplace(id, source);
    return id;
}

void WebKitEngine::cancel_later_impl(LaterId id) {
    const auto found = tasks_.find(id);
    if (found == tasks_.end()) return;
    g_source_remove(found->second);
    tasks_.erase(found);
}

std::chrono::milliseconds WebKitEngine::now_impl() const { return monotonic_now(); }

void WebKitEngine::show_prompt_impl(Prompt prompt, std::function<void(bool accepted)> answered) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view_.get()));
    GtkWindow* parent = root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    // One at a time: a newer question takes the place of one left open.
    prompt_ = std::make_unique<PromptWindow>(parent, prompt, std::move(answered));
}

DownloadId WebKitEngine::adopt_download(WebKitDownload* download) {
    const DownloadId id = next_download_++;
    downloads_held_.emplace(id, GObjectRef<WebKitDownload>::retain(download));
    return id;
}

void WebKitEngine::save_download_impl(DownloadId id, std::string_view name) {
    const auto found = downloads_held_.find(id);
    if (found == downloads_held_.end()) return;
    downloads_.save(found->second.get(), std::string(name));
    downloads_held_.erase(found);
}

void WebKitEngine::cancel_download_impl(DownloadId id) {
    const auto found = downloads_held_.find(id);
    if (found == downloads_held_.end()) return;
    const auto download = std::move(found->second);
    downloads_held_.erase(found);
    webkit_download_cancel(download.get());
}

double WebKitEngine::zoom_impl() const { return webkit_web_view_get_zoom_level(view_.get()); }

void WebKitEngine::set_zoom_impl(double level) { webkit_web_view_set_zoom_level(view_.get(), level); }

}  // namespace vanto::shell::gtk
