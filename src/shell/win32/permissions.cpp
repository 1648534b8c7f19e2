#include "shell/win32/permissions.h"

#include <commctrl.h>


#include "shell/state_file.h"
#include "shell/win32/native_window.h"
#include "shell/win32/proc_address.h"
#include "shell/win32/unique_handle.h"
#include "shell/win32/utf16.h"
#include "web/url.h"

namespace vanto::shell::win32 {
namespace {

enum PromptButton : int { kBlockButton = 100, kAllowButton = 101 };

std::string origin_of(LPWSTR uri) {
    std::string text;
    if (uri != nullptr) {
        const int length = ::WideCharToMultiByte(CP_UTF8, 0, uri, -1, nullptr, 0, nullptr, nullptr);
        if (length > 1) {
            text.resize(static_cast<std::size_t>(length - 1));
            ::WideCharToMultiByte(CP_UTF8, 0, uri, -1, text.data(), length, nullptr, nullptr);
        }
        ::CoTaskMemFree(uri);
    }
    const auto url = web::parse_url(text);
    return url ? url->origin() : std::string("null");
}

// The window's own entries share the file: each write starts from what it holds now.
void keep_answers(const NativePath& file, const std::set<KeptAnswer>& kept) {
    StateEntries entries = read_state_file(file);
    store_kept_answers(entries, kept);
    (void)write_state_file(file, entries);
}

}  // namespace

PromptAnswer show_permission_prompt(HWND owner, const std::wstring& question) {
    using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    // Common Controls 6, which the executable's manifest asks for, has the task dialog.
    const UniqueModule controls(::LoadLibraryW(L"comctl32.dll"));
    const auto show = find_export<TaskDialogIndirectFunction>(controls.get(), "TaskDialogIndirect");
    if (show == nullptr) {
        const std::wstring text = question + L"\n\nAllow?";
        return ::MessageBoxW(owner, text.c_str(), L"VANTO", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES
                   ? PromptAnswer::allow
                   : PromptAnswer::block;
    }
    const TASKDIALOG_BUTTON buttons[] = {{kAllowButton, L"Allow"}, {kBlockButton, L"Block"}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = L"VANTO";
    config.pszMainInstruction = question.c_str();
    config.cButtons = 2;
    config.pButtons = buttons;
    // A key pressed in passing never grants anything.
    config.nDefaultButton = kBlockButton;
    int pressed = 0;
    if (FAILED(show(&config, &pressed, nullptr, nullptr))) return PromptAnswer::block;
    return pressed == kAllowButton ? PromptAnswer::allow : PromptAnswer::block;
}

CapabilityKind capability_of(COREWEBVIEW2_PERMISSION_KIND kind) noexcept {
    switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE: return CapabilityKind::microphone;
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA: return CapabilityKind::camera;
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION: return CapabilityKind::geolocation;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS: return CapabilityKind::notifications;
    case COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ: return CapabilityKind::clipboard_read;
    default:
        // Sensors, automatic downloads, files, autoplay, fonts, MIDI, window placement and anything later.
        return CapabilityKind::other;
    }
}

PagePermissions::PagePermissions(std::string product_name, std::string service_origin,
                                 NativePath state_file, PermissionPrompt prompt)
    : service_origin_(service_origin),
      prompt_(std::move(prompt)),
      desk_(std::move(product_name), std::move(service_origin), kept_answers_from(read_state_file(state_file)),
            [state_file](const std::set<KeptAnswer>& kept) { keep_answers(state_file, kept); }) {}

HRESULT PagePermissions::on_permission_requested(ICoreWebView2PermissionRequestedEventArgs* args,
                                                 const std::shared_ptr<NativeWindow>& window) {
    COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    LPWSTR uri = nullptr;
    BOOL user_initiated = FALSE;
    if (FAILED(args->get_PermissionKind(&kind))) kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    const std::string origin = SUCCEEDED(args->get_Uri(&uri)) ? origin_of(uri) : std::string("null");
    if (FAILED(args->get_IsUserInitiated(&user_initiated))) user_initiated = FALSE;
    // The engine's profile keeps nothing; the shell's own answers decide next time.
    auto saves = ComPtr<ICoreWebView2PermissionRequestedEventArgs>::retain(args)
                     .query<ICoreWebView2PermissionRequestedEventArgs3>(IID_ICoreWebView2PermissionRequestedEventArgs3);
    if (saves) (void)saves->put_SavesInProfile(FALSE);

    // This event does not tell the top-level document from a frame of the same origin: both are the service's. A
    // frame of another origin reaches it only where the page's allow attribute delegated the capability.
    const Requester requester = origin == service_origin_ ? Requester::service_top_level : Requester::delegated_frame;
    const PermissionDesk::Ticket ticket = next_ticket_++;
    const auto now = desk_.submit(ticket, PermissionQuestion{capability_of(kind), requester, origin, user_initiated != FALSE});
    if (now) {
        (void)args->put_State(*now ? COREWEBVIEW2_PERMISSION_STATE_ALLOW : COREWEBVIEW2_PERMISSION_STATE_DENY);
        return S_OK;
    }
    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put())) || !deferral || !window) {
        (void)desk_.withdraw(ticket);
        (void)args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
        return S_OK;
    }
    pending_.emplace(ticket, Pending{ComPtr<ICoreWebView2PermissionRequestedEventArgs>::retain(args), deferral});
    show_next_prompt(window);
    return S_OK;
}

void PagePermissions::settle(const std::vector<PermissionDesk::Settled>& settled) {
    for (const auto& [ticket, allowed] : settled) {
        const auto found = pending_.find(ticket);
        if (found == pending_.end()) continue;
        (void)found->second.args->put_State(allowed ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                                    : COREWEBVIEW2_PERMISSION_STATE_DENY);
        (void)found->second.deferral->Complete();
        pending_.erase(found);
    }
}

void PagePermissions::show_next_prompt(const std::shared_ptr<NativeWindow>& window) {
    const auto question = desk_.prompt_to_show();
    if (!question) return;
    auto text = to_utf16(*question);
    std::weak_ptr<NativeWindow> weak_window = window;
    std::weak_ptr<PagePermissions> weak = weak_from_this();
    // The prompt waits for the user; the engine's event may not, so it is shown from the window's own queue.
    const auto queued = window->queue([weak, weak_window, text = text ? *text : std::wstring()](HWND owner) {
        auto self = weak.lock();
        if (!self) return;
        const PromptAnswer answer = self->prompt_ ? self->prompt_(owner, text) : PromptAnswer::block;
        self->settle(self->desk_.answer(answer));
        if (auto still = weak_window.lock()) self->show_next_prompt(still);
    });
    if (!queued) deny_all();
}

void PagePermissions::deny_all() { settle(desk_.deny_all()); }

}  // namespace vanto::shell::win32
