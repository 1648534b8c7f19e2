#include "shell/gtk/downloads.h"

#include <memory>
#include <utility>

#include "shell/gtk/free_name_search.h"
#include "shell/gtk/glib_handles.h"
#include "shell/rules/download_policy.h"

namespace vanto::shell::gtk {
namespace {

constexpr const char* kSavingKey = "vanto-saving";
constexpr const char* kJudgeKey = "vanto-download-judge";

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
    Saving(DownloadSaver& by, DownloadId download_id, DownloadSaver::Notice announce, GApplication* application)
        : saver(by), id(download_id), notice(std::move(announce)), hold(application) {}

    DownloadSaver& saver;
    DownloadId id;
    DownloadSaver::Notice notice;
    std::string folder = downloads_folder();
    // The name the file is saved under, or the one it was meant to have.
    std::string name = std::string(kDefaultDownloadName);
    // Held from the choice of the name until the download ends.
    std::optional<DownloadNames::Reservation> name_held;
    bool failed = false;
    ApplicationHold hold;
};

Saving* saving_of(WebKitDownload* download) {
    return static_cast<Saving*>(g_object_get_data(G_OBJECT(download), kSavingKey));
}

DownloadJudge* judge_of(WebKitDownload* download) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    return view != nullptr ? static_cast<DownloadJudge*>(g_object_get_data(G_OBJECT(view), kJudgeKey)) : nullptr;
}

void on_name_chosen(WebKitDownload* download, std::optional<DownloadNames::Reservation> chosen) {
    auto* saving = saving_of(download);
    if (saving == nullptr) return;
    if (!chosen) {
        // No folder to put it in, or no free name: the download ends, and says so.
        saving->failed = true;
        webkit_download_cancel(download);
        return;
    }
    saving->name = chosen->name();
    saving->name_held = std::move(chosen);
    const GCharPtr path(g_build_filename(saving->folder.c_str(), saving->name.c_str(), nullptr));
    // Should a file of that name appear meanwhile, the download fails rather than replace it.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, path.get());
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto& saving = *static_cast<Saving*>(data);
    const std::string name = suggested != nullptr ? suggested : "";
    // The window's session names it; once the window is gone the saver does,
    // by the same rule.
    if (DownloadJudge* judge = judge_of(download)) {
        judge->named(saving.id, name);
    } else {
        saving.saver.save(download, safe_download_name(name));
    }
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
    saving.name_held.reset();
    saving.hold.release();
}

}  // namespace

void set_download_judge(WebKitWebView* view, DownloadJudge* judge) {
    g_object_set_data(G_OBJECT(view), kJudgeKey, judge);
}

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

void DownloadSaver::on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer self) {
    auto& saver = *static_cast<DownloadSaver*>(self);
    // A download no window judges (its page is gone) does not start.
    DownloadJudge* judge = judge_of(download);
    if (judge == nullptr) {
        webkit_download_cancel(download);
        return;
    }
    // A refused one the judge has cancelled.
    const auto id = judge->started(download);
    if (!id) return;
    auto* saving = new Saving(saver, *id, saver.notice_, saver.application_);
    g_object_set_data_full(G_OBJECT(download), kSavingKey, saving,
                           [](gpointer data) { delete static_cast<Saving*>(data); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), saving);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), saving);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), saving);
}

void DownloadSaver::save(WebKitDownload* download, std::string name) {
    auto* saving = saving_of(download);
    if (saving == nullptr) return;
    saving->name = name;
    // The search keeps the download, and lets go of it on this thread; the
    // engine waits for its destination meanwhile.
    auto* held = WEBKIT_DOWNLOAD(g_object_ref(download));
    search_free_name(FreeNameSearch{saving->folder, std::move(name), &name_taken_in_folder, &names_},
                     [held](std::optional<DownloadNames::Reservation> chosen) {
                         const auto owned = GObjectRef<WebKitDownload>::adopt(held);
                         on_name_chosen(owned.get(), std::move(chosen));
                     });
}

}  // namespace vanto::shell::gtk
