/*
 * Answers requests for the camera, the microphone, screen capture and other capabilities by the
 * shell's own rules and prompt. Events from the web view and its child frames are reduced to a
 * question of capability, requester, origin and user gesture, and given to the desk. The desk
 * settles some at once; for the others the event is deferred under a ticket and a prompt is queued
 * on the window. The user's answer goes back to the desk, which names the tickets it settles, and
 * their deferrals are completed. When no prompt can be shown, the waiting requests are refused.
 */
#include "shell/win32/permissions.h"

#include <commctrl.h>

#include "shell/rules/state_store.h"
#include "shell/win32/com_handler.h"
#include "shell/win32/main_window.h"
#include "shell/win32/proc_address.h"
#include "shell/win32/unique_handle.h"
#include "shell/win32/utf16.h"
#include "web/url.h"

namespace vanto::shell::win32 {
namespace {

// Kept clear of the standard identifiers: a dialog closed with Escape reports IDCANCEL, which is
// 2, so it matches neither button and counts as a block.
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
void keep_answers(StateStore& state, const std::set<KeptAnswer>& kept) {
    (void)state.change([&](StateEntries& entries) { store_kept_answers(entries, kept); });
}

}  // namespace

PromptAnswer show_permission_prompt(HWND owner, const std::wstring& question) {
    using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    // Common Controls 6, which the executable's manifest asks for, has the task dialog.
    const UniqueModule controls(::LoadLibraryW(L"comctl32.dll"));
    // Looked up at run time, since older common controls have no such export and linking to it
    // could keep the program from starting. `controls` holds the library until the call is over.
    const auto show = find_export<TaskDialogIndirectFunction>(controls.get(), "TaskDialogIndirect");
    if (show == nullptr) {
        // The plain fallback keeps No as the default button, and any result but Yes, a box that
        // could not open included, is a block.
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

// On the web view, an origin the service may grant for is service_top_level and a foreign one
// other_frame; on a frame the same two origins give service_frame and delegated_frame.
Requester requester_of(RaisedOn raised_on, const std::string& origin, const ServiceIdentity& service_identity) noexcept {
    const bool service = service_identity.may_grant(origin);
    if (raised_on == RaisedOn::frame) return service ? Requester::service_frame : Requester::delegated_frame;
    return service ? Requester::service_top_level : Requester::other_frame;
}

// The desk starts from the answers kept in the state file and writes changes back through the
// callback, whose copy of `state` keeps the store alive. Members initialise in declaration order,
// so service_ must be declared ahead of desk_, which reads its origin here.
PagePermissions::PagePermissions(std::string product_name, ServiceIdentity service,
                                 std::shared_ptr<StateStore> state, PermissionPrompt prompt)
    : service_(std::move(service)),
      prompt_(std::move(prompt)),
      desk_(std::move(product_name), service_.origin(), kept_answers_from(state->read()),
            [state](const std::set<KeptAnswer>& kept) { keep_answers(*state, kept); }) {}

// The permission and frame events are required, and a failure to register either is returned.
// Screen capture events are optional, as older runtimes lack the interface; captures_ records
// whether there is a token for unwatch to remove.
HRESULT PagePermissions::watch(ICoreWebView2* view, std::weak_ptr<MainWindow> window) {
    unwatch();
    window_ = std::move(window);
    view_ = ComPtr<ICoreWebView2>::retain(view);
    std::weak_ptr<PagePermissions> weak = weak_from_this();
    HRESULT status = view->add_PermissionRequested(
        make_handler<ICoreWebView2PermissionRequestedEventHandler, IID_ICoreWebView2PermissionRequestedEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
                auto self = weak.lock();
                return self ? self->on_permission_requested(args, RaisedOn::web_view) : S_OK;
            })
            .get(),
        &permission_token_);
    if (FAILED(status)) return status;
    auto view4 = view_.query<ICoreWebView2_4>(IID_ICoreWebView2_4);
    if (!view4) return E_NOINTERFACE;
    status = view4->add_FrameCreated(
        make_handler<ICoreWebView2FrameCreatedEventHandler, IID_ICoreWebView2FrameCreatedEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) -> HRESULT {
                auto self = weak.lock();
                ComPtr<ICoreWebView2Frame> frame;
                if (self && SUCCEEDED(args->get_Frame(frame.put())) && frame) self->watch_frame(frame.get());
                return S_OK;
            })
            .get(),
        &frame_token_);
    if (FAILED(status)) return status;
    if (auto view27 = view_.query<ICoreWebView2_27>(IID_ICoreWebView2_27)) {
        captures_ = SUCCEEDED(view27->add_ScreenCaptureStarting(
            make_handler<ICoreWebView2ScreenCaptureStartingEventHandler,
                         IID_ICoreWebView2ScreenCaptureStartingEventHandler>(
                [weak](ICoreWebView2*, ICoreWebView2ScreenCaptureStartingEventArgs* args) -> HRESULT {
                    auto self = weak.lock();
                    return self ? self->on_screen_capture_starting(args, RaisedOn::web_view) : S_OK;
                })
                .get(),
            &capture_token_));
    }
    return S_OK;
}

void PagePermissions::watch_frame(ICoreWebView2Frame* frame) {
    // Frames under this one raise their requests on it: only the top-level document's children are watched.
    auto frame3 = ComPtr<ICoreWebView2Frame>::retain(frame).query<ICoreWebView2Frame3>(IID_ICoreWebView2Frame3);
    if (!frame3) return;
    std::weak_ptr<PagePermissions> weak = weak_from_this();
    WatchedFrame watched;
    // The reference held here keeps the frame's address from being reused while it is the key that
    // forget_frame looks up.
    watched.frame = ComPtr<ICoreWebView2Frame>::retain(frame);
    if (FAILED(frame3->add_PermissionRequested(
            make_handler<ICoreWebView2FramePermissionRequestedEventHandler,
                         IID_ICoreWebView2FramePermissionRequestedEventHandler>(
                [weak](ICoreWebView2Frame*, ICoreWebView2PermissionRequestedEventArgs2* args) -> HRESULT {
                    auto self = weak.lock();
                    return self ? self->on_permission_requested(args, RaisedOn::frame) : S_OK;
                })
                .get(),
            &watched.permission))) {
        return;
    }
    if (auto frame6 = watched.frame.query<ICoreWebView2Frame6>(IID_ICoreWebView2Frame6)) {
        watched.captures = SUCCEEDED(frame6->add_ScreenCaptureStarting(
            make_handler<ICoreWebView2FrameScreenCaptureStartingEventHandler,
                         IID_ICoreWebView2FrameScreenCaptureStartingEventHandler>(
                [weak](ICoreWebView2Frame*, ICoreWebView2ScreenCaptureStartingEventArgs* args) -> HRESULT {
                    auto self = weak.lock();
                    return self ? self->on_screen_capture_starting(args, RaisedOn::frame) : S_OK;
                })
                .get(),
            &watched.capture));
    }
    (void)frame->add_Destroyed(
        make_handler<ICoreWebView2FrameDestroyedEventHandler, IID_ICoreWebView2FrameDestroyedEventHandler>(
            [weak](ICoreWebView2Frame* gone, IUnknown*) -> HRESULT {
                if (auto self = weak.lock()) self->forget_frame(gone);
                return S_OK;
            })
            .get(),
        &watched.destroyed);
    frames_[frame] = std::move(watched);
}

void PagePermissions::forget_frame(ICoreWebView2Frame* frame) {
    const auto found = frames_.find(frame);
    if (found == frames_.end()) return;
    WatchedFrame& watched = found->second;
    if (auto frame3 = watched.frame.query<ICoreWebView2Frame3>(IID_ICoreWebView2Frame3)) {
        (void)frame3->remove_PermissionRequested(watched.permission);
    }
    if (watched.captures) {
        if (auto frame6 = watched.frame.query<ICoreWebView2Frame6>(IID_ICoreWebView2Frame6)) {
            (void)frame6->remove_ScreenCaptureStarting(watched.capture);
        }
    }
    (void)watched.frame->remove_Destroyed(watched.destroyed);
    // Comes last, because `watched` refers to this entry and the reference to the frame goes with
    // it.
    frames_.erase(found);
}

// Each forget_frame call erases the entry it is given, so the loop ends. Frames go before the
// view_ check, and resetting view_ at the end makes a repeated call harmless; watch relies on that
// when it starts.
void PagePermissions::unwatch() {
    while (!frames_.empty()) forget_frame(frames_.begin()->first);
    if (!view_) return;
    (void)view_->remove_PermissionRequested(permission_token_);
    if (auto view4 = view_.query<ICoreWebView2_4>(IID_ICoreWebView2_4)) (void)view4->remove_FrameCreated(frame_token_);
    if (captures_) {
        if (auto view27 = view_.query<ICoreWebView2_27>(IID_ICoreWebView2_27)) {
            (void)view27->remove_ScreenCaptureStarting(capture_token_);
        }
    }
    captures_ = false;
    view_.reset();
}

// Values that cannot be read fall back to the least favourable: an unknown kind, the origin "null"
// and no user gesture. `held` keeps the arguments alive for the callbacks, since a prompt may
// settle the request long after this handler has returned.
HRESULT PagePermissions::on_permission_requested(ICoreWebView2PermissionRequestedEventArgs* args,
                                                 RaisedOn raised_on) {
    COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    LPWSTR uri = nullptr;
    BOOL user_initiated = FALSE;
    if (FAILED(args->get_PermissionKind(&kind))) kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    const std::string origin = SUCCEEDED(args->get_Uri(&uri)) ? origin_of(uri) : std::string("null");
    if (FAILED(args->get_IsUserInitiated(&user_initiated))) user_initiated = FALSE;
    auto held = ComPtr<ICoreWebView2PermissionRequestedEventArgs>::retain(args);
    // The engine's profile keeps nothing; the shell's own answers decide next time.
    if (auto saves = held.query<ICoreWebView2PermissionRequestedEventArgs3>(
            IID_ICoreWebView2PermissionRequestedEventArgs3)) {
        (void)saves->put_SavesInProfile(FALSE);
    }
    // Marked before any deferral is taken, as the engine reads it then: the web view's event is not raised again.
    if (raised_on == RaisedOn::frame) {
        if (auto handled = held.query<ICoreWebView2PermissionRequestedEventArgs2>(
                IID_ICoreWebView2PermissionRequestedEventArgs2)) {
            (void)handled->put_Handled(TRUE);
        }
    }
    judge(PermissionQuestion{capability_of(kind), requester_of(raised_on, origin, service_), origin,
                             user_initiated != FALSE},
          [held](bool allowed) {
              (void)held->put_State(allowed ? COREWEBVIEW2_PERMISSION_STATE_ALLOW : COREWEBVIEW2_PERMISSION_STATE_DENY);
          },
          [held](ICoreWebView2Deferral** deferral) { return held->GetDeferral(deferral); });
    return S_OK;
}

// The origin stays "null" unless the engine names the source frame and its address. This event has
// a Cancel flag in place of a state, so the answer is inverted: allowed sets FALSE.
HRESULT PagePermissions::on_screen_capture_starting(ICoreWebView2ScreenCaptureStartingEventArgs* args,
                                                    RaisedOn raised_on) {
    std::string origin = "null";
    ComPtr<ICoreWebView2FrameInfo> frame;
    LPWSTR source = nullptr;
    if (SUCCEEDED(args->get_OriginalSourceFrameInfo(frame.put())) && frame && SUCCEEDED(frame->get_Source(&source))) {
        origin = origin_of(source);
    }
    auto held = ComPtr<ICoreWebView2ScreenCaptureStartingEventArgs>::retain(args);
    if (raised_on == RaisedOn::frame) (void)held->put_Handled(TRUE);
    // The engine says nothing of the user's press here; the table asks for the screen whatever it is.
    judge(PermissionQuestion{CapabilityKind::display_capture, requester_of(raised_on, origin, service_),
                             origin, false},
          [held](bool allowed) { (void)held->put_Cancel(allowed ? FALSE : TRUE); },
          [held](ICoreWebView2Deferral** deferral) { return held->GetDeferral(deferral); });
    return S_OK;
}

// Asks the desk first. An answer given at once is applied inside the event, without a deferral;
// otherwise the request waits in pending_ under its ticket until settle finds it.
void PagePermissions::judge(PermissionQuestion question, std::function<void(bool allowed)> answer,
                            const std::function<HRESULT(ICoreWebView2Deferral**)>& defer) {
    const PermissionDesk::Ticket ticket = next_ticket_++;
    const auto now = desk_.submit(ticket, std::move(question));
    if (now) {
        answer(*now);
        return;
    }
    ComPtr<ICoreWebView2Deferral> deferral;
    // With no window to ask on, or no deferral to hold the event open, the question cannot wait.
    // The ticket is withdrawn so that the desk does not keep a question whose event has already
    // been refused.
    if (window_.expired() || FAILED(defer(deferral.put())) || !deferral) {
        (void)desk_.withdraw(ticket);
        answer(false);
        return;
    }
    // Stored before the prompt is asked for, because show_next_prompt may deny everything on the
    // spot and settle skips tickets it does not find here.
    pending_.emplace(ticket, Pending{std::move(answer), std::move(deferral)});
    show_next_prompt();
}

void PagePermissions::settle(const std::vector<PermissionDesk::Settled>& settled) {
    for (const auto& [ticket, allowed] : settled) {
        const auto found = pending_.find(ticket);
        if (found == pending_.end()) continue;
        // Moved out and erased before the answer is given, so that a call coming back in from the
        // engine finds neither a spent ticket nor a disturbed iterator. The answer precedes
        // Complete, as the engine acts on the event's values when the deferral completes.
        Pending pending = std::move(found->second);
        pending_.erase(found);
        pending.answer(allowed);
        (void)pending.deferral->Complete();
    }
}

void PagePermissions::show_next_prompt() {
    auto window = window_.lock();
    if (!window) return deny_all();
    const auto question = desk_.prompt_to_show();
    if (!question) return;
    auto text = to_utf16(*question);
    std::weak_ptr<PagePermissions> weak = weak_from_this();
    // The prompt waits for the user; the engine's event may not, so it is shown from the window's own queue.
    const auto queued = window->queue([weak, text = text ? *text : std::wstring()](HWND owner) {
        // This strong reference lasts through the prompt, so the object survives a dialog during
        // which its owner lets go of it.
        auto self = weak.lock();
        if (!self) return;
        const PromptAnswer answer = self->prompt_ ? self->prompt_(owner, text) : PromptAnswer::block;
        self->settle(self->desk_.answer(answer));
        // Prompts follow one another: the next is queued once this answer has been settled, and
        // the chain stops when the desk has nothing to show.
        self->show_next_prompt();
    });
    // A window that refuses the work will not show this prompt, so the waiting requests are
    // refused now and their deferrals do not stay open.
    if (!queued) deny_all();
}

void PagePermissions::deny_all() { settle(desk_.deny_all()); }

}  // namespace vanto::shell::win32
