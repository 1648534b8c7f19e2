#include "shell/gtk/downloads.h"

#include <memory>
#include <optional>
#include <utility>

#include "shell/rules/download_policy.h"
#include "shell/session/download_judgement.h"
#include "shell/gtk/free_name_search.h"
#include "shell/gtk/glib_handles.h"

namespace vanto::shell::gtk {
namespace {

constexpr std::size_t kRecentNavigations = 16;
constexpr const char* kSavingKey = "vanto-saving";

// Keeps the application running while a download is in flight: closing the
// last window must not cut the download off unnoticed.
class ApplicationHold {
public:
    explicit ApplicationHold(GApplication* application) : application_(application) {
        if (application_ != nullptr) g_application_hold(application_);
    }
    ~ApplicationHold() { release(); }
    ApplicationHold(const ApplicationHold&) = delete;
    ApplicationHold& operator=(const ApplicationHold&) = delete;

    void release() {
        if (application_ != nullptr) g_application_release(std::exchange(application_, nullptr));
    }

private:
    GApplication* application_;
};

// One download's own state, freed with the download.
struct Saving {
    Saving(DownloadSaver::Notice announce, GApplication* application)
        : notice(std::move(announce)), hold(application) {}

    DownloadSaver::Notice notice;
    std::string folder = downloads_folder();
    // The name the file is saved under, or the one it was meant to have.
    std::string name = std::string(kDefaultDownloadName);
    bool failed = false;
    ApplicationHold hold;
};

std::string referer_of(WebKitURIRequest* request) {
    SoupMessageHeaders* headers = request != nullptr ? webkit_uri_request_get_http_headers(request) : nullptr;
    const char* referer = headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    return referer != nullptr ? referer : "";
}

void on_name_chosen(WebKitDownload* download, const std::optional<std::string>& chosen) {
    auto* saving = static_cast<Saving*>(g_object_get_data(G_OBJECT(download), kSavingKey));
    if (saving == nullptr) return;
    if (!chosen) {
        // No folder to put it in, or no free name: the download ends, and says so.
        saving->failed = true;
        webkit_download_cancel(download);
        return;
    }
    saving->name = *chosen;
    const GCharPtr path(g_build_filename(saving->folder.c_str(), saving->name.c_str(), nullptr));
    // Should a file of that name appear meanwhile, the download fails rather than replace it.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, path.get());
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto& saving = *static_cast<Saving*>(data);
    saving.name = safe_download_name(suggested != nullptr ? suggested : "");
    // The search keeps the download, and lets go of it on this thread; the
    // engine waits for its destination meanwhile.
    auto* held = WEBKIT_DOWNLOAD(g_object_ref(download));
    search_free_name(FreeNameSearch{saving.folder, saving.name, &name_taken_in_folder},
                     [held](const std::optional<std::string>& chosen) {
                         const auto owned = GObjectRef<WebKitDownload>::adopt(held);
                         on_name_chosen(owned.get(), chosen);
                     });
    return TRUE;
}

void on_failed(WebKitDownload*, GError*, gpointer data) { static_cast<Saving*>(data)->failed = true; }

// After "failed" when the download failed, so once for every download.
void on_finished(WebKitDownload*, gpointer data) {
    auto& saving = *static_cast<Saving*>(data);
    if (saving.notice) {
        if (saving.failed) {
            saving.notice(download_failed_title(), download_failed_body(saving.name, saving.folder));
        } else {
            saving.notice(download_notice_title(), download_notice_body(saving.name, saving.folder));
        }
    }
    saving.hold.release();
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
    const DownloadStart start{uri, download_initiator(uri, referer_of(request)), saver.had_user_gesture(uri)};
    const auto service = ServiceIdentity::of_origin(saver.service_origin_);
    if (!service || !may_download(start, *service)) {
        webkit_download_cancel(download);
        return;
    }
    auto* saving = new Saving(saver.notice_, saver.application_);
    g_object_set_data_full(G_OBJECT(download), kSavingKey, saving,
                           [](gpointer data) { delete static_cast<Saving*>(data); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), saving);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), saving);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), saving);
}

}  // namespace vanto::shell::gtk
