/*
 * Plays the browser and the user against one shared EngineRecord. Most methods build an event's
 * arguments, invoke the handler found in the record or on a frame, and report what the handler
 * left in those arguments. Where an answer may be deferred, the method pumps messages until it
 * arrives or a limit runs out, so a result can come back unanswered. Frames, started requests, the
 * latest download and the latest menu are kept between calls, because later calls refer back to
 * them.
 */
#include "stand_in/stand_in_engine.h"

#include <cstring>
#include <utility>

#include "stand_in/downloads.h"
#include "stand_in/page_recovery.h"
#include "stand_in/permissions.h"
#include "stand_in/script_dialogs.h"
#include "stand_in/web_engine.h"
#include "web/url.h"
#include "win32_test_support.h"

// The Engine's own members: the page's side of each event, raised on the
// handlers the shell installed. The engine's objects stand in the files of
// their roles (requests, navigation, downloads, script_dialogs, permissions,
// engine_settings, context_menu, keys, web_view, controller, web_engine).

namespace vanto::test::stand_in {

using namespace detail;

namespace {

// Raises `args` on the frame's handler first, when the request comes from a
// frame, then on the web view's unless the frame's handler marked it handled;
// waits (handling messages) for a deferred answer.
template <typename Args, typename FrameHandler, typename ViewHandler>
RaisedEvents raise_frame_first(Frame* frame, ComPtr<FrameHandler> Frame::*on_frame,
                               const ComPtr<ViewHandler>& on_web_view, Args* args) {
    // Records which handlers ran, not which one handled the event; both flags are set when the
    // frame's handler leaves it unhandled and the web view has one too.
    RaisedEvents raised;
    if (frame != nullptr) {
        // The copy holds its own reference, so a handler that removes itself from the frame while
        // running is not freed under the call.
        if (auto handler = frame->*on_frame) {
            raised.frame = true;
            handler->Invoke(frame, args);
        }
    }
    if (!args->handled() && on_web_view) {
        raised.web_view = true;
        on_web_view->Invoke(nullptr, args);
    }
    // Comes after both handlers, so the return of the frame's handler alone is not reported as the
    // end of the event.
    args->handler_returned();
    (void)test::pump_messages_until([&] { return args->answered(); }, 10000);
    return raised;
}

// The frame `frame` of create_frame, or none for the top-level document.
Frame* frame_at(const std::vector<ComPtr<ICoreWebView2Frame>>& frames, std::optional<int> frame) {
    // at() throws for a number create_frame never gave; a negative one turns into a huge index and
    // throws as well.
    return frame ? static_cast<Frame*>(frames.at(static_cast<std::size_t>(*frame)).get()) : nullptr;
}

}  // namespace

Engine::Engine(std::optional<HRESULT> failure)
    : record_(std::make_shared<EngineRecord>()), failure_(failure) {}

Engine::~Engine() = default;

// The returned function owns a share of the record and a copy of the failure, so it stays usable
// after the Engine is gone.
shell::win32::EnvironmentFactory Engine::factory() {
    auto record = record_;
    auto failure = failure_;
    return [record, failure](const wchar_t* folder, ICoreWebView2EnvironmentOptions* options,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) -> HRESULT {
        if (handler == nullptr) return E_POINTER;
        // A set failure is returned directly: the handler is never invoked and no environment is
        // counted.
        if (failure) return *failure;
        ++record->environments_created;
        record->user_data_folder = folder != nullptr ? folder : L"";
        read_options(options, *record);
        // The handler is used after this call has returned, so a reference is held until then.
        auto done = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(handler);
        Later::run([done, record] {
            auto environment = make<Environment>(record);
            done->Invoke(S_OK, environment.get());
        });
        return S_OK;
    };
}

bool Engine::begin_navigation(const std::wstring& uri, const std::wstring& referer, bool user_initiated) {
    return start_navigation(*record_, nullptr, uri, uri, referer, user_initiated);
}

void Engine::begin_frame_navigation(const std::wstring& uri, const std::wstring& referer, bool user_initiated) {
    // The frame's id is derived and not stored: after top-level navigation 3 it is 103, and
    // complete_navigation still reports 3.
    auto args = make<NavigationArgs>(uri, record_->last_navigation_id + 100, referer, user_initiated);
    if (record_->on_frame_navigation_starting) record_->on_frame_navigation_starting->Invoke(nullptr, args.get());
}

DownloadOutcome Engine::start_download(const std::wstring& uri, const std::wstring& suggested_path) {
    auto operation = make<DownloadOperation>(uri);
    // Kept so that complete_download, interrupt_download and download_state can reach the
    // operation later; each new download replaces the one before.
    download_ = ComPtr<ICoreWebView2DownloadOperation>::retain(operation.get());
    auto args = make<DownloadArgs>(download_, suggested_path);
    if (record_->on_download_starting) record_->on_download_starting->Invoke(nullptr, args.get());
    return args->outcome();
}

void Engine::interrupt_download(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
    // The cast holds because download_ is only ever set by start_download, from a
    // DownloadOperation. Without a download the call does nothing.
    if (download_) static_cast<DownloadOperation*>(download_.get())->interrupt(reason);
}

std::pair<COREWEBVIEW2_DOWNLOAD_STATE, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON> Engine::download_state() const {
    // These values are also the answer when no download was ever started.
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    if (download_) {
        (void)download_->get_State(&state);
        (void)download_->get_InterruptReason(&reason);
    }
    return {state, reason};
}

DownloadOutcome Engine::navigate_to_download(const std::wstring& uri, const std::wstring& suggested_path) {
    // Copied before the navigation begins, because one that goes ahead moves current_page to the
    // download's address.
    const std::wstring page = record_->current_page;
    // A refused navigation reports a cancelled download without raising DownloadStarting, and
    // download_ keeps any earlier operation.
    if (!begin_navigation(uri, page, true)) return DownloadOutcome{true, false, {}};
    // Restored before the completion event, so its handler already finds the old page in the
    // record.
    record_->current_page = page;
    complete_navigation(false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
    return start_download(uri, suggested_path);
}

void Engine::complete_download() {
    if (download_) static_cast<DownloadOperation*>(download_.get())->complete();
}

void Engine::complete_navigation(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
    // Raised only for a navigation that succeeds, and before its completion. Sender and arguments
    // are both null, so a handler must not use them.
    if (success && record_->on_dom_content_loaded) record_->on_dom_content_loaded->Invoke(nullptr, nullptr);
    auto args = make<CompletedArgs>(record_->last_navigation_id, success, status);
    if (record_->on_navigation_completed) record_->on_navigation_completed->Invoke(nullptr, args.get());
}

void Engine::finish_held_scripts() {
    // The list is emptied first: a script held back while these handlers run goes into the new
    // list and waits for the next call, instead of changing the one being walked.
    auto held = std::exchange(record_->held_scripts, {});
    for (auto& [handler, result] : held) {
        if (handler) handler->Invoke(S_OK, result.c_str());
        ++record_->finished_held_scripts;
    }
}

void Engine::fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    // The web view goes with its browser process (its state becomes Closed).
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
        // Cleared before the event is raised, so a handler that starts recovery at once already
        // finds the old web view gone.
        record_->live_controller = 0;
        // With two environments created, both 1 and 2 stop making controllers, and only a third
        // can.
        if (record_->environment_ends_with_browser) record_->ended_environments = record_->environments_created;
    }
    auto args = make<ProcessFailedArgs>(kind);
    if (record_->on_process_failed) record_->on_process_failed->Invoke(nullptr, args.get());
}

// An event that is not raised gives a default outcome with raised false. When the wait runs out,
// raised is true and answered false.
DialogOutcome Engine::open_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::wstring& message,
                                  const std::wstring& default_text, const std::wstring& uri) {
    // The event is raised only while the engine's own dialogs are turned off.
    if (record_->default_script_dialogs || !record_->on_script_dialog) return {};
    auto args = make<DialogArgs>(kind, message, default_text, uri);
    record_->on_script_dialog->Invoke(nullptr, args.get());
    (void)test::pump_messages_until([&] { return args->answered(); }, 10000);
    return args->outcome();
}

PermissionOutcome Engine::request_permission(const std::wstring& uri, COREWEBVIEW2_PERMISSION_KIND kind,
                                             bool user_initiated) {
    // With no handler the default outcome comes back at once and no wait takes place.
    if (!record_->on_permission_requested) return {};
    auto args = make<PermissionArgs>(uri, kind, user_initiated);
    record_->on_permission_requested->Invoke(nullptr, args.get());
    args->handler_returned();
    (void)test::pump_messages_until([&] { return args->answered(); }, 10000);
    return args->outcome();
}

MenuOutcome Engine::request_context_menu(const MenuTarget& target, bool page_handles) {
    // A page that takes the contextmenu event has disabled the menu: nothing is raised
    // (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2_11#add_contextmenurequested).
    shown_menu_.reset();
    // The previous menu is already dropped here, so choose_menu_item returns false after a page
    // took the event.
    if (page_handles) return {};
    // Remembered because choosing saveImageAs later needs the image's source address.
    shown_target_ = target;
    auto handler = record_->on_context_menu;
    return offer_context_menu(
        nullptr, target, record_->dev_tools,
        handler ? std::function<HRESULT(ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs*)>(
                      [handler](ICoreWebView2* view, ICoreWebView2ContextMenuRequestedEventArgs* args) {
                          return handler->Invoke(view, args);
                      })
                : nullptr,
        &shown_menu_);
}

// Any attempt closes the menu, even with a name it lacks, so a second choice needs a new
// request_context_menu.
bool Engine::choose_menu_item(const std::wstring& name) {
    if (!shown_menu_) return false;
    // The menu closes as the item is chosen; the item lives until its event has run.
    auto item = ComPtr<ICoreWebView2ContextMenuItem>::retain(static_cast<MenuItems*>(shown_menu_.get())->find(name));
    shown_menu_.reset();
    if (!item) return false;
    // Cleared so that an earlier save is not taken for the result of this choice.
    menu_download_.reset();
    if (static_cast<MenuItem*>(item.get())->name() == L"saveImageAs") {
        // The engine's own feature: its dialog first, then the download to the chosen path.
        ++record_->save_as_dialogs;
        // No choice stands for a cancelled dialog: it is still counted and the item still counts
        // as chosen, but menu_download() stays empty.
        if (record_->save_as_choice) menu_download_ = start_download(shown_target_.source, *record_->save_as_choice);
        return true;
    }
    static_cast<MenuItem*>(item.get())->select();
    return true;
}


KeyOutcome Engine::press_key(const KeyPress& press) {
    EngineRecord& record = *record_;
    KeyOutcome outcome;
    // Raised first, for a key with Ctrl or Alt held or one that types no character; Handled
    // stops it there. Otherwise the browser's feature for it acts, if it has one and may,
    // and the page gets any key the browser left
    // (https://learn.microsoft.com/microsoft-edge/webview2/reference/winrt/microsoft_web_webview2_core/corewebview2acceleratorkeypressedeventargs).
    const bool accelerator = press.control || press.alt || ::MapVirtualKeyW(press.key, MAPVK_VK_TO_CHAR) == 0;
    auto args = make<KeyArgs>(press.alt ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN
                                        : COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN,
                              press.key, record.browser_accelerator_keys);
    // F5 maps to no character and gets here without modifiers; a plain A maps to 65 and skips the
    // handler, while Ctrl+A reaches it.
    if (accelerator && record.on_accelerator_key) {
        // The modifiers are the thread's keyboard state while the key's message is handled.
        BYTE before[256] = {};
        ::GetKeyboardState(before);
        // The high bit, 0x80, marks a key as down, which is what GetKeyState reads inside the
        // handler. Other keys keep their state, and the saved copy is put back after the call so
        // the modifiers do not leak into the next press.
        BYTE held[256];
        std::memcpy(held, before, sizeof held);
        held[VK_CONTROL] = press.control ? 0x80 : 0;
        held[VK_SHIFT] = press.shift ? 0x80 : 0;
        held[VK_MENU] = press.alt ? 0x80 : 0;
        ::SetKeyboardState(held);
        outcome.raised = true;
        record.on_accelerator_key->Invoke(nullptr, args.get());
        ::SetKeyboardState(before);
    }
    outcome.handled = args->handled();
    // A key the shell took reaches neither the engine's feature nor the page.
    if (outcome.handled) return outcome;
    if (args->browser_key()) outcome.engine_action = browser_feature(press, record);
    // An empty action means the browser left the key alone; a key is recorded for the page or for
    // the engine, never for both.
    if (outcome.engine_action.empty()) {
        outcome.page_received = true;
        record.page_keys.push_back(press.key);
        return outcome;
    }
    record.engine_key_actions.push_back(outcome.engine_action);
    if (outcome.engine_action == L"zoom") zoom_page(record, engine_zoom_step(record.zoom, press.key, record.host_zoom));
    return outcome;
}

void Engine::user_zoom(double factor) {
    // With zoom control off the user's zoom is dropped and the page's level stays as it was.
    if (record_->zoom_control) zoom_page(*record_, factor);
}


PermissionOutcome Engine::request_permission_in(std::optional<int> frame, const std::wstring& uri,
                                                COREWEBVIEW2_PERMISSION_KIND kind, bool user_initiated) {
    auto args = make<PermissionArgs>(uri, kind, user_initiated);
    const RaisedEvents raised =
        raise_frame_first(frame_at(frames_, frame), &Frame::on_permission, record_->on_permission_requested, args.get());
    PermissionOutcome outcome = args->outcome();
    // Set from the handlers that actually ran, in place of what the arguments report, so it is
    // false when neither the frame nor the web view had one.
    outcome.raised = raised.frame || raised.web_view;
    outcome.events = raised;
    return outcome;
}

ScreenCaptureOutcome Engine::start_screen_capture(std::optional<int> frame, const std::wstring& uri) {
    auto args = make<ScreenCaptureArgs>(uri);
    const RaisedEvents raised =
        raise_frame_first(frame_at(frames_, frame), &Frame::on_capture, record_->on_screen_capture, args.get());
    // After a wait that ran out, deferred is true and answered false, so cancelled is not yet a
    // final verdict.
    return ScreenCaptureOutcome{raised, args->deferred(), args->answered(), args->cancelled()};
}

int Engine::create_frame(const std::wstring& name) {
    auto frame = make<Frame>(name);
    // Entries are never removed, so a frame's number is its position, starting at 0, and stays
    // valid after destroy_frame.
    frames_.push_back(ComPtr<ICoreWebView2Frame>::retain(frame.get()));
    auto args = make<FrameCreatedArgs>(ComPtr<ICoreWebView2Frame>::retain(frame.get()));
    if (record_->on_frame_created) record_->on_frame_created->Invoke(nullptr, args.get());
    return static_cast<int>(frames_.size() - 1);
}

void Engine::destroy_frame(int frame) {
    static_cast<Frame*>(frames_.at(static_cast<std::size_t>(frame)).get())->destroy();
}

int Engine::frame_handlers(int frame) const {
    const auto* target = static_cast<const Frame*>(frames_.at(static_cast<std::size_t>(frame)).get());
    // Ranges from 0 to 2, one for each of the two handler slots a frame has here.
    return (target->on_permission ? 1 : 0) + (target->on_capture ? 1 : 0);
}

void Engine::set_full_screen(bool contains) {
    // Raised when ContainsFullScreenElement changes
    // (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2#add_containsfullscreenelementchanged).
    if (record_->contains_full_screen == contains) return;
    // Written before the event, whose sender and arguments are null, so a handler that asks for
    // the state gets the new value.
    record_->contains_full_screen = contains;
    if (record_->on_full_screen_changed) record_->on_full_screen_changed->Invoke(nullptr, nullptr);
}

// False has two causes: the handler left the request unhandled, or a reference to its features was
// still held after it returned.
bool Engine::request_new_window(const std::wstring& uri) {
    auto args = make<NewWindowArgs>(uri);
    if (record_->on_new_window) record_->on_new_window->Invoke(nullptr, args.get());
    // The shell must not keep the requested window's description.
    if (args->features_held() != 0) return false;
    return args->handled();
}

Response Engine::request(const std::wstring& uri, const std::wstring& method, const std::optional<std::wstring>& origin,
                         const std::string& body) {
    const std::size_t number = start_request(uri, method, origin, body);
    std::optional<Response> answer;
    test::pump_messages_until([&] { return (answer = answer_of(number)).has_value(); }, 10000);
    // A deferral still open at the limit gives a default Response with answered false; the request
    // itself stays in started_.
    return answer.value_or(Response{});
}

std::size_t Engine::start_request(const std::wstring& uri, const std::wstring& method,
                                  const std::optional<std::wstring>& origin, const std::string& body) {
    std::map<std::wstring, std::wstring> headers;
    // Without an origin the header is absent, not empty, so Contains reports false.
    if (origin) headers[L"Origin"] = *origin;
    auto request = make<Request>(uri, method, std::move(headers), body);
    auto args = make<ResourceArgs>(request.get());
    if (record_->on_resource) record_->on_resource->Invoke(nullptr, args.get());
    // Stored after the handler has run, so a request started from inside it takes the lower
    // number. The reference keeps the arguments readable when a deferral completes later.
    started_.push_back(ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::retain(args.get()));
    return started_.size() - 1;
}

std::optional<Response> Engine::answer_of(std::size_t number) const {
    const auto& args = *static_cast<ResourceArgs*>(started_.at(number).get());
    // An empty optional means the shell is still working. A Response with answered false means it
    // finished without putting one.
    if (args.deferred() && !args.completed()) return std::nullopt;
    return args.response();
}

Response Engine::fetch_from_top_document(const std::wstring& uri, const std::string& body) {
    const EngineRecord& record = *record_;
    // Such a document has an opaque origin whatever current_page says, so this check comes before
    // the address is looked at.
    if (record.current_page_from_string) return {};
    const std::wstring page = record.current_page.empty() ? L"about:blank" : record.current_page;
    const auto url = web::parse_url(test::narrow(page));
    // An address that does not parse is treated like an opaque origin, and no request is started
    // for either.
    const std::string origin = url ? url->origin() : std::string("null");
    if (origin == "null") return {};
    return request(uri, L"POST", test::widen(origin), body);
}

}  // namespace vanto::test::stand_in
