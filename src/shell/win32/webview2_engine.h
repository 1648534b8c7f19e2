#pragma once

// The WebView2 engine under a window's page session: the session's verbs
// carried out on the window's web view, and the mechanics only WebView2
// needs. The shell's own page is served through WebResourceRequested under
// the failed URL (a document from NavigateToString has an opaque origin and
// reaches none of the shell's schemes); a load that finds the web view gone
// with its browser process waits for a new one. Window thread only.

#include <windows.h>

#include <WebView2.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell/session/engine.h"

namespace vanto::shell::win32 {

class WebView;

class Webview2Engine final : public Engine {
public:
    explicit Webview2Engine(WebView& view) : view_(view) {}
    ~Webview2Engine();

    // NavigationStarting for `url` is the shell's own page being loaded,
    // which no rule judges; any other navigation takes its place.
    bool own_page_navigation(std::string_view url);
    // The shell's own page, when `url` is the top-level document request it
    // is loaded by; false leaves the request to the network.
    bool serve_own_page(ICoreWebView2WebResourceRequestedEventArgs* args, std::string_view url);
    // The web view went with its browser process: every load waits for a new one.
    void view_lost() { view_lost_ = true; }
    // The DownloadStarting event of `id`, while its handler runs; null after.
    void downloading(DownloadId id, ICoreWebView2DownloadStartingEventArgs* args);

private:
    enum class OwnPage { none, pending, armed };
    struct Later {
        std::chrono::milliseconds due{0};
        std::function<void()> task;
    };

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

    // Runs `work` with the web view, once there is one.
    void with_view(std::function<void(ICoreWebView2&)> work);
    // The window's one timer waits for the earliest task.
    void arm();
    void run_due(LaterId id);

    WebView& view_;
    bool view_lost_ = false;
    OwnPage own_page_ = OwnPage::none;
    std::string own_page_url_;
    std::string own_page_html_;
    LaterId next_later_ = 1;
    std::map<LaterId, Later> later_;
    LaterId armed_ = 0;
    DownloadId downloading_id_ = 0;
    ICoreWebView2DownloadStartingEventArgs* downloading_ = nullptr;
};

}  // namespace vanto::shell::win32
