#include "shell/win32/downloads.h"

#include <utility>

#include "shell/rules/download_policy.h"
#include "shell/win32/com_handler.h"
#include "shell/win32/context_menu.h"
#include "shell/win32/engine_text.h"
#include "shell/win32/utf16.h"
#include "shell/win32/web_view.h"

namespace vanto::shell::win32 {

namespace {

// The file name at the end of a path the engine suggests, either separator.
std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// WebView2 resumes a download interrupted for these by itself, its progress
// starting again
// (https://learn.microsoft.com/dotnet/api/microsoft.web.webview2.core.corewebview2downloadoperation.canresume).
bool resumes_by_itself(ICoreWebView2DownloadOperation* operation) {
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    if (FAILED(operation->get_InterruptReason(&reason))) return false;
    return reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE ||
           reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH ||
           reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_SHORT;
}

}  // namespace

HRESULT WebView::on_download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
    // The engine's own download bar is not shown: the shell tells the user itself.
    (void)args->put_Handled(TRUE);
    ComPtr<ICoreWebView2DownloadOperation> operation;
    LPWSTR raw_uri = nullptr;
    if (!session_ || FAILED(args->get_DownloadOperation(operation.put())) || !operation ||
        FAILED(operation->get_Uri(&raw_uri))) {
        return args->put_Cancel(TRUE);
    }
    DownloadRequest request{next_download_++, take_string(raw_uri), std::string(), std::string()};
    LPWSTR suggested_path = nullptr;
    std::string engine_path;
    if (SUCCEEDED(args->get_ResultFilePath(&suggested_path))) {
        engine_path = take_string(suggested_path);
        request.suggested_name = file_name_of(engine_path);
    }
    // "Save image as": the user chose the place in the engine's own dialog.
    chosen_folder_ = folder_the_user_chose(request.url == image_offered_for_save_, engine_path);
    if (chosen_folder_) image_offered_for_save_.clear();
    // The session saves or cancels it through the engine while the event's arguments are at hand.
    engine_->downloading(request.id, args);
    (void)session_->download_requested(request);
    engine_->downloading(0, nullptr);
    chosen_folder_.reset();
    return S_OK;
}

bool WebView::save_download(DownloadId id, ICoreWebView2DownloadStartingEventArgs* args, const std::string& wanted) {
    auto folder = chosen_folder_;
    if (!folder && setup_.system.downloads_folder) folder = setup_.system.downloads_folder();
    auto name = folder ? download_names_.reserve(wanted, [&where = *folder](const std::string& candidate) {
        // Anything already there, a dangling link included, is taken.
        return ::GetFileAttributesW((where + L"\\" + wide(candidate)).c_str()) != INVALID_FILE_ATTRIBUTES;
    })
                       : std::nullopt;
    ComPtr<ICoreWebView2DownloadOperation> operation;
    const std::wstring path = name ? *folder + L"\\" + wide(name->name()) : std::wstring();
    if (!name || FAILED(args->put_ResultFilePath(path.c_str())) ||
        FAILED(args->get_DownloadOperation(operation.put())) || !operation) {
        // No folder to put it in, or no free name: it ends, and says so.
        tell_download(false, wanted, folder.value_or(std::wstring()));
        return false;
    }
    std::weak_ptr<WebView> weak = weak_from_this();
    EventRegistrationToken token{};
    (void)operation->add_StateChanged(
        make_handler<ICoreWebView2StateChangedEventHandler, IID_ICoreWebView2StateChangedEventHandler>(
            [weak, id](ICoreWebView2DownloadOperation* changed, IUnknown*) -> HRESULT {
                COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
                auto self = weak.lock();
                if (!self || FAILED(changed->get_State(&state)) || state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) {
                    return S_OK;
                }
                const bool completed = state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
                if (!completed && resumes_by_itself(changed)) return S_OK;
                self->download_ended(id, completed);
                return S_OK;
            })
            .get(),
        &token);
    // Held, with its name, until it ends: the engine's own reference is no promise.
    running_downloads_.emplace(id, RunningDownload{std::move(operation), token, std::move(*name), *folder, path});
    return true;
}

void WebView::download_ended(DownloadId id, bool completed) {
    const auto found = running_downloads_.find(id);
    if (found == running_downloads_.end()) return;
    RunningDownload ended = std::move(found->second);
    running_downloads_.erase(found);
    (void)ended.operation->remove_StateChanged(ended.token);
    // The name was free when it was taken, so what lies under it now is this
    // download's own unfinished file: the user must never take it for the whole.
    if (!completed) (void)::DeleteFileW(ended.path.c_str());
    tell_download(completed, ended.name.name(), ended.folder);
}

void WebView::cut_off_downloads() {
    while (!running_downloads_.empty()) {
        const DownloadId id = running_downloads_.begin()->first;
        // The engine may report the cancelled state at once; if not, it is ended here.
        (void)running_downloads_.begin()->second.operation->Cancel();
        download_ended(id, false);
    }
}

void WebView::tell_download(bool saved, const std::string& name, const std::wstring& folder) {
    if (!setup_.notice) return;
    auto folder_utf8 = to_utf8(folder);
    const std::string folder_text = folder_utf8 ? std::move(folder_utf8).value() : std::string();
    if (saved) {
        setup_.notice(download_notice_title(), download_notice_body(name, folder_text));
    } else {
        setup_.notice(download_failed_title(), download_failed_body(name, folder_text));
    }
}

}  // namespace vanto::shell::win32
