#pragma once

// The page session's engine on Linux: one WebKitGTK web view. Each verb is the
// view's own call; tasks run from the thread-default GLib main context, and
// none runs once this object is gone.

#include <webkit/webkit.h>

#include <map>
#include <memory>
#include <string>

#include "shell/gtk/glib_handles.h"
#include "shell/gtk/prompt_window.h"
#include "shell/session/engine.h"

namespace vanto::shell::gtk {

class DownloadSaver;

class WebKitEngine final : public Engine {
public:
    // `downloads`, the engine-wide saver, outlives this object.
    WebKitEngine(WebKitWebView* view, DownloadSaver& downloads);
    ~WebKitEngine();

    WebKitWebView* view() const noexcept { return view_.get(); }
    // A download of the view's page: the id the session knows it by.
    DownloadId adopt_download(WebKitDownload* download);

private:
    struct Later;

    void load_impl(std::string_view url) override;
    void load_own_page_impl(std::string_view html, std::string_view url) override;
    void reload_impl(bool bypass_cache) override;
    std::string current_url_impl() const override;
    void evaluate_impl(std::string_view script) override;
    void add_page_script_impl(const PageScript& script) override;
    LaterId run_later_impl(std::chrono::milliseconds delay, std::function<void()> task) override;
    void cancel_later_impl(LaterId id) override;
    std::chrono::milliseconds now_impl() const override;
    void show_prompt_impl(Prompt prompt, std::function<void(bool accepted)> answered) override;
    void save_download_impl(DownloadId id, std::string_view name) override;
    void cancel_download_impl(DownloadId id) override;
    double zoom_impl() const override;
    void set_zoom_impl(double level) override;

    GObjectRef<WebKitWebView> view_;
    DownloadSaver& downloads_;
    LaterId next_task_ = 1;
    std::map<LaterId, guint> tasks_;  // the GLib source of each
    DownloadId next_download_ = 1;
    std::map<DownloadId, GObjectRef<WebKitDownload>> downloads_held_;
    std::unique_ptr<PromptWindow> prompt_;
};

}  // namespace vanto::shell::gtk
