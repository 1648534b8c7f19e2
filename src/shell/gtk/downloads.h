#pragma once

// Downloads of the shell's web views: each is judged by its window's page
// session before it starts, saved in the user's downloads folder (XDG) under
// a name of its own that replaces nothing, and the user is told where it
// went, or that it failed. The application runs on until every download has
// ended, also once its window has gone.

#include <webkit/webkit.h>

#include <functional>
#include <optional>
#include <string>

#include "shell/session/download_names.h"
#include "shell/session/engine_events.h"

namespace vanto::shell::gtk {

// What a window makes of the downloads its page starts (its page session).
struct DownloadJudge {
    // The download began: its id, when the window lets it go on.
    std::function<std::optional<DownloadId>(WebKitDownload* download)> started;
    // The engine asks for its destination, suggesting `name`.
    std::function<void(DownloadId id, const std::string& name)> named;
};

// The judge of `view`'s downloads from now on; null takes it away. The judge
// outlives its place on the view.
void set_download_judge(WebKitWebView* view, DownloadJudge* judge);

class DownloadSaver {
public:
    using Notice = std::function<void(const std::string& title, const std::string& body)>;

    DownloadSaver() = default;
    DownloadSaver(const DownloadSaver&) = delete;
    DownloadSaver& operator=(const DownloadSaver&) = delete;

    // User-interface thread. Connects to `session`'s downloads; the saver must
    // outlive the session.
    void watch(WebKitNetworkSession* session);
    void set_notice(Notice notice) { notice_ = std::move(notice); }
    // The application is held while a download is in flight; it outlives the saver.
    void keep_alive(GApplication* application) { application_ = application; }

    // Saves `download` under `name` (a safe name) or the first free copy of it.
    void save(WebKitDownload* download, std::string name);

private:
    static void on_download_started(WebKitNetworkSession* session, WebKitDownload* download, gpointer self);

    Notice notice_;
    GApplication* application_ = nullptr;
    DownloadNames names_;
};

// The user's downloads folder: XDG's, else "Downloads" in the home folder.
std::string downloads_folder();

}  // namespace vanto::shell::gtk
