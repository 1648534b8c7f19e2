#include "shell/win32/downloads.h"

#include <utility>

#include "shell/rules/download_policy.h"
#include "shell/win32/com_handler.h"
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
    if (SUCCEEDED(args->get_ResultFilePath(&suggested_path))) {
        request.suggested_name = file_name_of(take_string(suggested_path));
    }
    // The session saves or cancels it through the engine while the event's arguments are at hand.
    engine_->downloading(request.id, args);
    (void)session_->download_requested(request);
    engine_->downloading(0, nullptr);
    return S_OK;
}

bool WebView::save_download(ICoreWebView2DownloadStartingEventArgs* args, const std::string& wanted) {
    const auto folder = setup_.system.downloads_folder ? setup_.system.downloads_folder() : std::nullopt;
    if (!folder) return false;
    const std::wstring where = *folder;
    auto name = download_names_.reserve(wanted, [&where](const std::string& candidate) {
        // Anything already there, a dangling link included, is taken.
        return ::GetFileAttributesW((where + L"\\" + wide(candidate)).c_str()) != INVALID_FILE_ATTRIBUTES;
    });
    if (!name) return false;
    const std::wstring path = where + L"\\" + wide(name->name());
    ComPtr<ICoreWebView2DownloadOperation> operation;
    if (FAILED(args->put_ResultFilePath(path.c_str())) || FAILED(args->get_DownloadOperation(operation.put())) ||
        !operation) {
        return false;
    }
    // The user learns where the file went once it is all there; the name is
    // held until the download ends, whichever way.
    auto notice = setup_.notice;
    auto folder_utf8 = to_utf8(where);
    const std::string folder_text = folder_utf8 ? std::move(folder_utf8).value() : std::string();
    auto held = std::make_shared<std::optional<DownloadNames::Reservation>>(std::move(name));
    EventRegistrationToken token{};
    (void)operation->add_StateChanged(
        make_handler<ICoreWebView2StateChangedEventHandler, IID_ICoreWebView2StateChangedEventHandler>(
            [notice, held, folder_text](ICoreWebView2DownloadOperation* done, IUnknown*) -> HRESULT {
                COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
                if (FAILED(done->get_State(&state)) || state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return S_OK;
                if (!held->has_value()) return S_OK;
                const std::string file = (*held)->name();
                held->reset();
                if (notice && state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
                    notice(download_notice_title(), download_notice_body(file, folder_text));
                }
                return S_OK;
            })
            .get(),
        &token);
    return true;
}

}  // namespace vanto::shell::win32
