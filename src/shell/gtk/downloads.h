#pragma once

// Downloads of the shell's web views: each is judged by the download rule
// before it starts, saved in the user's downloads folder (XDG) under a name
// of its own that replaces nothing, and the user is told where it went, or
// that it failed. The application runs on until every download has ended.

#include <webkit/webkit.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <utility>

namespace vanto::shell::gtk {

class DownloadSaver {
public:
    using Notice = std::function<void(const std::string& title, const std::string& body)>;

    explicit DownloadSaver(std::string service_origin) : service_origin_(std::move(service_origin)) {}
    DownloadSaver(const DownloadSaver&) = delete;
    DownloadSaver& operator=(const DownloadSaver&) = delete;

    // User-interface thread. Connects to `session`'s downloads; the saver must
    // outlive the session.
    void watch(WebKitNetworkSession* session);
    void set_notice(Notice notice) { notice_ = std::move(notice); }
    // The application is held while a download is in flight; it outlives the saver.
    void keep_alive(GApplication* application) { application_ = application; }

    // A navigation the engine was asked about (or an image the user chose to
    // save from the menu), with whether the user's click or key press was on
    // it: a download that follows from it inherits that.
    void note_navigation(std::string uri, bool user_gesture);

private:
    static void on_download_started(WebKitNetworkSession* session, WebKitDownload* download, gpointer self);
    bool had_user_gesture(const std::string& uri) const;

    std::string service_origin_;
    Notice notice_;
    GApplication* application_ = nullptr;
    // The last few navigations only: enough to meet the download each may become.
    std::deque<std::pair<std::string, bool>> recent_;
};

// The user's downloads folder: XDG's, else "Downloads" in the home folder.
std::string downloads_folder();

}  // namespace vanto::shell::gtk
