/*
 * Backs the portable shell's platform contract on Windows: process set-up, single instance,
 * notifications, windows and the message loop. `create_event_loop` fills the state that later
 * calls read (settings, product name, command handler, state file), so it goes before
 * notifications and windows. `build_window` opens a top-level window and then puts a web view in
 * it. A closed window goes through `forget_window`, which parks it for the loop to release and,
 * after the last one, posts the quit message that ends `run_event_loop` and the process.
 * `windows_` is guarded by `windows_lock_`.
 */
#include "shell/win32/platform.h"

#include <array>

#include <objbase.h>
#include <shlobj.h>

#include <algorithm>

#include "config/app_settings.h"
#include "shell/win32/error_dialog.h"
#include "shell/win32/executable_path.h"
#include "shell/win32/fail_fast.h"
#include "shell/win32/link_scheme.h"
#include "shell/win32/os_error.h"
#include "shell/win32/process_launch.h"
#include "shell/win32/proc_address.h"
#include "shell/win32/toast_activator.h"
#include "shell/win32/toast_identity.h"
#include "shell/win32/url_opener.h"
#include "shell/win32/utf16.h"
#include "shell/win32/web_view.h"
#include "shell/win32/window_state.h"
#include "shell/win32/window_icon.h"

namespace vanto::shell::win32 {

namespace {

// Posted to the main thread's queue so that the set-up step runs from inside
// the event loop.
constexpr UINT kLoopReadyMessage = WM_APP + 2;

// Pixels are the display's own on every monitor, and the windows scale
// themselves when they move between monitors. Windows before 10 1703 lack
// the call and keep the process unaware.
void become_per_monitor_dpi_aware() {
    using SetAwarenessFunction = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    // Looked up rather than imported: a direct import that user32.dll lacks would keep the program
    // from loading at all.
    const auto set_awareness =
        find_export<SetAwarenessFunction>(::GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext");
    // The call fails when the awareness has been set already, by a manifest for example; the
    // earlier setting then stands.
    if (set_awareness != nullptr) (void)set_awareness(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

// `work` points at the caller's own function object, not a copy. `run_on_thread` waits for this
// thread to end, which keeps the object alive for the whole call.
DWORD WINAPI run_thread_work(void* work) {
    (*static_cast<std::function<void()>*>(work))();
    return 0;
}

}  // namespace

// %LOCALAPPDATA%\<identifier>: the web view's cookies and storage, per user,
// never beside the executable.
Result<std::wstring> user_data_folder(const std::string& identifier) {
    PWSTR local = nullptr;
    const HRESULT found = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local);
    // The buffer has to be freed even when the call fails; CoTaskMemFree accepts null.
    if (FAILED(found) || local == nullptr) {
        ::CoTaskMemFree(local);
        return make_error("cannot find the user's local application data folder");
    }
    std::wstring folder(local);
    ::CoTaskMemFree(local);
    // The identifier becomes one folder name below the local data folder. The folder is not
    // created here.
    auto name = to_utf16(identifier);
    if (!name) return name.error();
    return folder + L"\\" + *name;
}

// The awareness is set here because it has to be in place before the process makes its first
// window. The launch is captured at the same moment, so a later change of the working directory
// does not alter what is reported or handed over.
Win32Platform::Win32Platform(EnvironmentFactory engine)
    : instance_(::GetModuleHandleW(nullptr)), engine_(std::move(engine)), launch_(current_process_launch()) {
    become_per_monitor_dpi_aware();
}

Win32Platform::~Win32Platform() = default;

void Win32Platform::fatal(std::string_view message) {
    // The user sees why the program ends (unless a dialog has said so
    // already); a parent process reads the same on standard error.
    if (!failure_shown_.load()) {
        // Done ahead of the dialog, so that the record does not depend on the user closing it.
        note_failed_start();
        show_error_dialog(nullptr, message);
    }
    fail_fast(message);
}

// Blocks the caller until `work` has returned. The wait handles no window messages, so work that
// sends a message to a window of the waiting thread would hang both.
Result<void> Win32Platform::run_on_thread(std::size_t stack_size, std::function<void()> work) {
    // Calling an empty function would throw on the new thread, so no work counts as done.
    if (!work) return success();
    // With the reservation flag `stack_size` is the address space set aside for the stack; without
    // it the number would be the memory committed at the start. Zero takes the executable's
    // default.
    UniqueHandle thread(::CreateThread(nullptr, stack_size, &run_thread_work, &work,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread) return last_os_error("cannot create the thread", "CreateThread", "no thread");
    // Returning after a failed wait would destroy `work` while the thread may still be running it,
    // so the process ends instead.
    if (::WaitForSingleObject(thread.get(), INFINITE) != WAIT_OBJECT_0)
        fail_fast("cannot wait for a thread of the shell's own");
    return success();
}

std::optional<config::WindowIcon> Win32Platform::load_window_icon() { return win32::load_window_icon(instance_); }

void Win32Platform::fill_random(std::span<std::uint8_t> out) { random_.fill(out); }

// Keeps a pointer to `settings`, not a copy: `build_window` reads it and hands the address of its
// assets to each web view, so the settings must outlive the windows. Call it on the thread that
// will run the loop, since both the COM apartment and the message queue belong to the calling
// thread.
Result<void> Win32Platform::create_event_loop(const config::AppSettings& settings, CommandHandler commands) {
    settings_ = &settings;
    default_icon_ = settings.window_icon;
    product_name_ = settings.product_name;
    commands_ = std::move(commands);
    main_thread_ = ::GetCurrentThreadId();
    // A missing folder is no error yet: `state_` stays null and `build_window` refuses later.
    if (auto folder = user_data_folder(settings.identifier)) {
        state_ = std::make_shared<StateStore>(*folder + L"\\" + std::wstring(kStateFileName.begin(), kStateFileName.end()),
                                              StateFileAccess{&read_state_file, &write_state_file});
    }
    keep_updater_options(settings);
    // WebView2 lives in a single-threaded apartment on the user-interface thread.
    const HRESULT apartment = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE, for a thread already in such an apartment, passes this test. A thread that joined
    // the multithreaded apartment earlier fails it.
    if (FAILED(apartment)) return make_error("cannot start COM on the user-interface thread");
    // Makes the main thread's message queue exist before anything is posted to it.
    MSG message;
    ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    return success();
}

Result<void> Win32Platform::start_single_instance(const std::string& identifier,
                                                  std::function<void(Launch)> on_handover) {
    auto names = instance_names(identifier);
    if (!names) return names.error();
    auto claim = claim_instance(*names);
    if (!claim) return claim.error();
    // A second process does not return from here: it passes its launch on and exits with code 0,
    // whether or not the handover succeeded. The mutex is let go first, so that the process does
    // not hold on to it while sending.
    if (claim->another_instance_runs) {
        claim->mutex.reset();
        (void)send_handover(*names, launch_);
        ::ExitProcess(0);
    }
    // The claimed mutex moves into the host, and `single_instance_` keeps the host, so the claim
    // lasts as long as this object holds it.
    auto host = SingleInstanceHost::create(*names, std::move(claim->mutex), std::move(on_handover));
    if (!host) return host.error();
    single_instance_ = std::move(host).value();
    return success();
}

Result<void> Win32Platform::register_link_scheme(const std::string& scheme, const std::string& identifier) {
    return register_link_scheme_for_user(scheme, identifier);
}

// The identifier's conversion and the service's start are required and return their errors. The
// process identity, the picture, the registered name and the activator are extras whose failures
// are passed over.
Result<void> Win32Platform::start_notifications(const std::string& identifier,
                                                std::function<void(const ActivationReport&)> on_activation) {
    auto application_id = to_utf16(identifier);
    if (!application_id) return application_id.error();
    // Without the identity Windows may refuse every toast; `show_notification`
    // then fails with its reason, and the shell goes on without toasts.
    (void)set_process_application_id(*application_id);
    // The toasts' picture, as the installer names it; without one Windows shows its own.
    std::optional<std::wstring> picture;
    if (auto folder = user_data_folder(identifier)) {
        if (auto executable = running_executable_path()) {
            if (auto found = toast_picture(*executable, *folder)) picture = std::move(found).value();
        }
    }
    // Before `create_event_loop` has run the product name is empty, and the identifier is
    // registered as the name instead.
    if (auto name = to_utf16(product_name_.empty() ? identifier : product_name_))
        (void)register_application_id(*application_id, *name, picture);
    auto service = ToastService::start(*application_id, std::move(on_activation), toast_factories_);
    if (!service) return service.error();
    // Stored before the activator starts, because `start_toast_activator` takes its click handler
    // from `toasts_`.
    toasts_ = std::move(service).value();
    start_toast_activator(*application_id);
    return success();
}

void Win32Platform::start_toast_activator(const std::wstring& application_id) {
    // Without it the toasts still show, and a click on one on the screen
    // still comes back; only those in the notification centre would not.
    const std::wstring class_id(toast_activator_class_id());
    if (auto executable = running_executable_path()) {
        (void)register_toast_activator_for_user(class_id, *executable, application_id);
    }
    CLSID parsed{};
    if (FAILED(::CLSIDFromString(class_id.c_str(), &parsed))) return;
    auto factory = make_toast_activator_factory(toasts_->launch_handler());
    if (auto registered = ToastActivatorRegistration::register_class(parsed, factory.get())) {
        toast_activator_.emplace(std::move(registered).value());
    }
}

Result<void> Win32Platform::show_notification(const Notification& notification) {
    if (!toasts_) return make_error("the notification service has not been started");
    return toasts_->show(notification);
}

Result<void> Win32Platform::open_url(const std::string& url, const std::optional<std::string>& with) {
    return open_url_with_shell(url, with);
}

Result<std::shared_ptr<MainWindow>> Win32Platform::open_main_window(MainWindowOptions options) {
    // The window class is registered with the first window and reused for the later ones.
    if (!window_class_) {
        auto registered = register_main_window_class(instance_);
        if (!registered) return registered.error();
        window_class_ = std::move(registered).value();
    }
    // An icon given in the options wins over the one from the settings.
    if (!options.icon) options.icon = default_icon_;
    // The callback holds a plain `this`, so the platform must outlive its windows.
    auto window = MainWindow::create(window_class_.atom(), instance_, std::move(options),
                                       [this](MainWindow& closed) { forget_window(closed); });
    if (!window) return window.error();
    // Locked only after the window is made: the close callback ends in `forget_window`, which
    // takes the same mutex, and locking it twice on one thread is not allowed.
    std::lock_guard hold(windows_lock_);
    windows_.push_back(*window);
    return window;
}

// Main thread only. The steps that can fail without a window come first, so their errors leave
// nothing to undo. The window is then opened and put in its kept place before the web view is made
// in it.
Result<std::shared_ptr<Window>> Win32Platform::build_window(WindowProperties properties) {
    // `state_` is also null when `create_event_loop` could not find the user's data folder.
    if (settings_ == nullptr || !state_) return make_error("windows are built once the event loop exists");
    auto folder = user_data_folder(settings_->identifier);
    if (!folder) return folder.error();
    auto title = to_utf16(properties.title);
    if (!title) return title.error();

    MainWindowOptions options;
    options.label = properties.label;
    options.title = std::move(title).value();
    options.inner_size = properties.inner_size;
    options.min_inner_size = properties.min_inner_size;
    options.decorations = properties.decorations;
    options.taskbar = web_view_system_.taskbar;
    // Kept beside the engine's own data, for this user only; the window stays
    // hidden until it is where it was.
    std::shared_ptr<WindowStateKeeper> kept;
    if (properties.keeps_state) {
        kept = std::make_shared<WindowStateKeeper>(state_);
        options.inner_size = kept->opening_size();
        options.visible = false;
    }
    auto window = open_main_window(std::move(options));
    if (!window) return window.error();
    if (kept) kept->restore(*window);

    WebViewSetup setup;
    setup.label = properties.label;
    setup.url = std::move(properties.url);
    setup.title = properties.title;
    setup.page_script = std::move(properties.page_script);
    // A secret of this window's: the frame script puts it on the dialogs the
    // service opens for the user's press, and no page can read it to forge one.
    std::array<std::uint8_t, 16> secret{};
    fill_random(secret);
    std::string mark = "#";
    // Two hex digits for each byte, high half first: 0xA7 gives "a" (10) and then "7". Sixteen
    // bytes make 32 digits, 33 characters with the leading "#".
    for (const std::uint8_t byte : secret) {
        mark += "0123456789abcdef"[byte >> 4];
        mark += "0123456789abcdef"[byte & 15];
    }
    // The script gets the mark before the next line moves it into the set-up, where
    // `on_script_dialog` compares against it. Both must hold the same text.
    setup.frame_script = with_activation_mark(std::move(properties.frame_script), mark);
    setup.activation_mark = std::move(mark);
    setup.on_navigation = std::move(properties.on_navigation);
    setup.on_new_window = std::move(properties.on_new_window);
    setup.user_data_folder = std::move(folder).value();
    setup.state = state_;
    setup.service_origin = settings_->service_origin;
    setup.assets = &settings_->assets;
    setup.commands = commands_;
    setup.environment = engine_;
    setup.system = web_view_system_;
    // Tells `fatal` that the user already knows the reason, so that no second dialog follows.
    setup.failure_shown = [this] { failure_shown_.store(true); };
    setup.window_state = std::move(kept);
#ifdef VANTO_UPDATER
    setup.service_page_loaded = [this] {
        page_shown_.store(true);
        if (updater_) updater_->page_loaded();
    };
#endif
    // Looks `toasts_` up at the time of the notice, so a window built before the notifications
    // start can still post later. Until then notices are dropped.
    setup.notice = [this](const std::string& notice_title, const std::string& notice_body) {
        if (toasts_) toasts_->post_notice(notice_title, notice_body);
    };
    auto view = WebView::create(*window, std::move(setup));
    if (!view) {
        // The window is no use without its web view. The handle is null if it has gone already;
        // DestroyWindow works only on the thread that made the window.
        if (const HWND handle = (*window)->handle()) ::DestroyWindow(handle);
        return view.error();
    }
    return std::shared_ptr<Window>(*window);
}

std::shared_ptr<Window> Win32Platform::find_window(std::string_view label) {
    std::lock_guard hold(windows_lock_);
    for (const auto& window : windows_) {
        // A closed window can still be in the list until `forget_window` takes it out, so it is
        // passed over here.
        if (window->label() == label && !window->closed()) return window;
    }
    return nullptr;
}

void Win32Platform::forget_window(const MainWindow& closed) {
    bool none_left = false;
    {
        std::lock_guard hold(windows_lock_);
        auto found = std::find_if(windows_.begin(), windows_.end(),
                                  [&](const auto& window) { return window.get() == &closed; });
        if (found != windows_.end()) {
            // The window is still inside its own message handling: it is
            // released by the loop once that has returned.
            retired_.push_back(std::move(*found));
            // Only the emptied slot is erased; the window itself now lives in `retired_`.
            windows_.erase(found);
        }
        none_left = windows_.empty();
    }
    // Posts to the calling thread's queue, so this must run on the loop's thread. With two windows
    // open, the first to close leaves one in the list and posts nothing; the second empties it and
    // ends the loop.
    if (none_left) ::PostQuitMessage(0);
}

void Win32Platform::run_event_loop(std::function<void()> on_ready) {
    ::PostThreadMessageW(::GetCurrentThreadId(), kLoopReadyMessage, 0, 0);
    MSG message;
    for (;;) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        // GetMessageW has three outcomes: -1 for an error, 0 for the quit message and nonzero
        // otherwise, so a plain truth test would take an error for a message.
        if (got == -1) fail_fast("the event loop failed: " + last_os_error("cannot read the next message", "GetMessageW", "-1").message);
        if (got == 0) break;
        // A message posted to the thread has no window, and DispatchMessageW would deliver it
        // nowhere. The null check keeps a window's own message of the same number out.
        if (message.hwnd == nullptr && message.message == kLoopReadyMessage) {
            // Emptied before the call, so the step runs at most once even if the message comes
            // again.
            if (on_ready) std::exchange(on_ready, nullptr)();
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
        // A modal loop inside a handler dispatches messages itself, so windows closed during it
        // wait here until the outer dispatch has returned.
        retired_.clear();
    }
    // The last chance for work at quitting: ExitProcess does not unwind the stack, so destructors
    // of the callers' local objects do not run.
    on_quit();
    ::ExitProcess(0);
}

#ifndef VANTO_UPDATER
// Without the updater these do nothing, which spares their callers conditions of their own.
void Win32Platform::on_quit() {}
void Win32Platform::note_failed_start() {}
void Win32Platform::keep_updater_options(const config::AppSettings&) {}
#endif

}  // namespace vanto::shell::win32
