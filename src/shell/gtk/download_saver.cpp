/*
 * Lets the downloads of a web session through or cancels them, and saves the allowed ones in the
 * user's downloads folder. Navigations are noted beforehand with their user-gesture flag; a
 * starting download looks its address up there, and the policy judges the answer together with the
 * referer. An allowed download gets one Saving record that its later signals share: choosing the
 * destination fills in folder and name, a failure sets a flag, and the end reads both to decide
 * whether the user is told.
 */
#include "shell/gtk/download_saver.h"

#include <glib/gstdio.h>

#include <memory>

#include "shell/download_policy.h"
#include "shell/gtk/glib_handles.h"

namespace vanto::shell::gtk {
namespace {

// A seventeenth navigation pushes out the oldest; a download of an address no longer listed counts
// as started without a gesture.
constexpr std::size_t kRecentNavigations = 16;

// One download's own state, freed with the download.
struct Saving {
    DownloadSaver::Notice notice;
    std::string folder;
    std::string name;
    bool failed = false;
};

std::string referer_of(WebKitURIRequest* request) {
    SoupMessageHeaders* headers = request != nullptr ? webkit_uri_request_get_http_headers(request) : nullptr;
    const char* referer = headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    return referer != nullptr ? referer : "";
}

bool taken(const std::string& folder, const std::string& name) {
    const GCharPtr path(g_build_filename(folder.c_str(), name.c_str(), nullptr));
    GStatBuf seen;
    // A dangling link counts as taken: writing through it would reach elsewhere.
    return g_lstat(path.get(), &seen) == 0;
}

// Returning TRUE tells WebKit that the destination is settled here, also on the paths that cancel.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto& saving = *static_cast<Saving*>(data);
    saving.folder = downloads_folder();
    if (g_mkdir_with_parents(saving.folder.c_str(), 0700) != 0) {
        webkit_download_cancel(download);
        return TRUE;
    }
    const auto name = unique_download_name(safe_download_name(suggested != nullptr ? suggested : ""),
                                           [&saving](const std::string& n) { return taken(saving.folder, n); });
    if (!name) {
        webkit_download_cancel(download);
        return TRUE;
    }
    // Set once a free name is found; while it is empty, on_finished gives no notice.
    saving.name = *name;
    const GCharPtr path(g_build_filename(saving.folder.c_str(), name->c_str(), nullptr));
    // Should a file of that name appear meanwhile, the download fails rather than replace it.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, path.get());
    return TRUE;
}

void on_failed(WebKitDownload*, GError*, gpointer data) { static_cast<Saving*>(data)->failed = true; }

// WebKit emits "finished" after "failed" as well, so the flag keeps a broken or cancelled download
// from being announced as saved.
void on_finished(WebKitDownload*, gpointer data) {
    auto& saving = *static_cast<Saving*>(data);
    if (saving.failed || saving.name.empty() || !saving.notice) return;
    saving.notice(download_notice_title(), download_notice_body(saving.name, saving.folder));
}

}  // namespace

std::string downloads_folder() {
    if (const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); xdg != nullptr && *xdg != '\0') {
        return xdg;
    }
    const GCharPtr fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
    return fallback.get();
}

void DownloadSaver::watch(WebKitNetworkSession* session) {
    g_signal_connect(session, "download-started", G_CALLBACK(&DownloadSaver::on_download_started), this);
}

void DownloadSaver::note_navigation(std::string uri, bool user_gesture) {
    recent_.emplace_back(std::move(uri), user_gesture);
    if (recent_.size() > kRecentNavigations) recent_.pop_front();
}

// Searches from the newest entry back, so the latest navigation to an address decides: noted with
// true and later with false, it gives false. An unknown address gives false too.
bool DownloadSaver::had_user_gesture(const std::string& uri) const {
    for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
        if (it->first == uri) return it->second;
    }
    return false;
}

void DownloadSaver::on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer self) {
    auto& saver = *static_cast<DownloadSaver*>(self);
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* raw_uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    const std::string uri = raw_uri != nullptr ? raw_uri : "";
    const DownloadStart start{download_initiator(uri, referer_of(request)), saver.had_user_gesture(uri)};
    // Cancelled before any handler is connected, so a refused download ends without a notice from
    // here.
    if (!may_download(start, saver.service_origin_)) {
        webkit_download_cancel(download);
        return;
    }
    auto* saving = new Saving{saver.notice_, {}, {}, false};
    // The download owns the record, which keeps the bare pointer given to the handlers valid while
    // the download lives.
    g_object_set_data_full(G_OBJECT(download), "vanto-saving", saving,
                           [](gpointer data) { delete static_cast<Saving*>(data); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), saving);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), saving);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), saving);
}

}  // namespace vanto::shell::gtk
