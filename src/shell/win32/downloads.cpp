#include "shell/win32/downloads.h"

#include <utility>

#include "shell/rules/download_policy.h"
#include "shell/session/download_judgement.h"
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

}  // namespace

void RecentNavigations::note(SeenNavigation seen) {
    seen_.push_back(std::move(seen));
    if (seen_.size() > kRecentNavigations) seen_.pop_front();
}

const SeenNavigation* RecentNavigations::latest(const std::string& uri) const {
    for (auto seen = seen_.rbegin(); seen != seen_.rend(); ++seen) {
        if (seen->uri == uri) return &*seen;
    }
    return nullptr;
}

void WebView::note_navigation(ICoreWebView2NavigationStartingEventArgs* args, std::string uri) {
    SeenNavigation seen;
    seen.uri = std::move(uri);
    BOOL user = FALSE;
    seen.user_initiated = SUCCEEDED(args->get_IsUserInitiated(&user)) && user != FALSE;
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    if (SUCCEEDED(args->get_RequestHeaders(headers.put())) && headers) {
        BOOL present = FALSE;
        LPWSTR referer = nullptr;
        if (SUCCEEDED(headers->Contains(L"Referer", &present)) && present &&
            SUCCEEDED(headers->GetHeader(L"Referer", &referer))) {
            seen.referer = take_string(referer);
        }
    }
    recent_navigations_.note(std::move(seen));
}

HRESULT WebView::on_download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
    // The engine's own download bar is not shown: the shell tells the user itself.
    (void)args->put_Handled(TRUE);
    ComPtr<ICoreWebView2DownloadOperation> operation;
    LPWSTR raw_uri = nullptr;
    if (FAILED(args->get_DownloadOperation(operation.put())) || !operation || FAILED(operation->get_Uri(&raw_uri))) {
        return args->put_Cancel(TRUE);
    }
    const std::string uri = take_string(raw_uri);
    if (!may_save(uri)) return args->put_Cancel(TRUE);

    LPWSTR suggested_path = nullptr;
    const std::string engine_path = SUCCEEDED(args->get_ResultFilePath(&suggested_path)) ? take_string(suggested_path) : "";
    const std::string suggested = file_name_of(engine_path);
    auto folder = folder_the_user_chose(recent_navigations_, uri, engine_path);
    if (!folder && setup_.system.downloads_folder) folder = setup_.system.downloads_folder();
    if (!folder) return args->put_Cancel(TRUE);
    const std::wstring& where = *folder;
    const auto name = unique_download_name(safe_download_name(suggested), [&where](const std::string& candidate) {
        // Anything already there, a dangling link included, is taken.
        return ::GetFileAttributesW((where + L"\\" + wide(candidate)).c_str()) != INVALID_FILE_ATTRIBUTES;
    });
    if (!name) return args->put_Cancel(TRUE);
    const std::wstring path = where + L"\\" + wide(*name);
    if (FAILED(args->put_ResultFilePath(path.c_str()))) return args->put_Cancel(TRUE);

    // The user learns where the file went once it is all there.
    auto notice = setup_.notice;
    auto folder_utf8 = to_utf8(where);
    const std::string folder_text = folder_utf8 ? std::move(folder_utf8).value() : std::string();
    EventRegistrationToken token{};
    (void)operation->add_StateChanged(
        make_handler<ICoreWebView2StateChangedEventHandler, IID_ICoreWebView2StateChangedEventHandler>(
            [notice, file = *name, folder_text](ICoreWebView2DownloadOperation* done, IUnknown*) -> HRESULT {
                COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
                if (notice && SUCCEEDED(done->get_State(&state)) && state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
                    notice(download_notice_title(), download_notice_body(file, folder_text));
                }
                return S_OK;
            })
            .get(),
        &token);
    return S_OK;
}

bool WebView::may_save(const std::string& uri) const {
    const auto service = ServiceIdentity::of_origin(setup_.service_origin);
    if (!service) return false;
    // The service's own file is saved whether or not the engine raised a
    // navigation for it (an <a download> click may raise none).
    if (is_service_download(uri, *service)) return true;
    // Any other needs the navigation it came from: who asked and whether the
    // user did. The engine says nothing more of a download's start.
    const SeenNavigation* seen = recent_navigations_.latest(uri);
    if (seen == nullptr) return false;
    const DownloadStart start{uri, download_initiator(uri, seen->referer), seen->user_initiated};
    return may_download(start, *service);
}

}  // namespace vanto::shell::win32
