#pragma once

// The WebView2 web view that fills a window of the Windows shell: it follows
// the window's size, visibility and focus, hands the engine's events to the
// window's page session as plain values (the session decides; its verbs come
// back through Webview2Engine), serves the shell's own asset origin and
// carries page-to-shell calls. Every COM call happens on the window's thread;
// page commands run on the system thread pool.
//
// One class, its members defined by role: web_view_creation.cpp makes the
// view; web_view.cpp wires every handler and answers the window (resized ...
// closing); navigation.cpp, page_recovery.cpp, bridge_transport.cpp,
// asset_scheme.cpp, downloads.cpp, script_dialogs.cpp, context_menu.cpp and
// keys.cpp hold the rest, as marked below.

#include <windows.h>

#include <WebView2.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "config/asset_table.h"
#include "shell/commands/call_queue.h"
#include "shell/commands/caller_origin.h"
#include "shell/session/download_names.h"
#include "shell/session/page_session.h"
#include "shell/contract/platform.h"
#include "shell/win32/com_ptr.h"
#include "shell/win32/badge.h"
#include "shell/win32/full_screen.h"
#include "shell/win32/main_window.h"
#include "shell/win32/permissions.h"
#include "shell/win32/own_page_window.h"
#include "shell/win32/page_colour.h"
#include "shell/win32/downloads.h"
#include "shell/win32/script_dialogs.h"
#include "shell/win32/unresponsive_dialog.h"
#include "shell/win32/window_state.h"
#include "shell/win32/window_timer.h"
#include "shell/win32/web_engine.h"
#include "shell/win32/webview2_engine.h"
#include "shell/contract/window.h"
#include "web/result.h"

namespace vanto::shell::win32 {

// What the web view asks of the system besides the engine; a test stands in
// for each. Every function is called on the window's thread.
struct WebViewSystem {
    // A steady clock.
    std::function<std::chrono::milliseconds()> now;
    // Runs `work` on the window's thread once `delay` has passed, in place of
    // any work still waiting from an earlier call; when empty, a timer of the
    // web view's own.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> work)> later;
    // Shows a page's dialog, modal to `owner`, and waits for the user.
    std::function<ScriptDialogAnswer(HWND owner, const ScriptDialog& dialog)> show_dialog;
    // The user's Downloads folder; nothing when the system cannot say.
    std::function<std::optional<std::wstring>()> downloads_folder;
    // Asks the user about a page's permission request, modal to `owner`.
    PermissionPrompt ask_permission;
    // The taskbar the window's unread badge goes on.
    TaskbarListFactory taskbar;
    // Asks the user, modal to `owner`, whether to wait for a page that has
    // stopped answering or to load it again.
    std::function<UnresponsiveChoice(HWND owner, const std::wstring& title)> ask_unresponsive;
};

// How long the page may go without answering before the user is asked.
inline constexpr std::chrono::milliseconds kUnresponsivePatience{10'000};

// The system's own: the tick count, the web view's own timer, the system's
// dialogs, the known Downloads folder.
WebViewSystem system_web_view();

struct WebViewSetup {
    std::string label;
    std::optional<web::Url> url;
    std::string title;
    std::string page_script;
    std::string frame_script;
    // What the frame script puts at the end of a dialog's text the service
    // opened for the user's press (see with_activation_mark).
    std::string activation_mark;
    NavigationHook on_navigation;
    NewWindowHook on_new_window;
    std::wstring user_data_folder;
    // The shell's state file, shared with the window's other parts and the updater.
    std::shared_ptr<StateStore> state;
    std::string service_origin;
    const config::AssetTable* assets = nullptr;
    CommandHandler commands;
    EnvironmentFactory environment;
    WebViewSystem system;
    // Called once a dialog has told the user why the web view cannot be made.
    std::function<void()> failure_shown;
    // Tells the user something of the shell's own (a download saved): title, body.
    std::function<void(const std::string& title, const std::string& body)> notice;
    // A page of the service finished loading at the top (main thread).
    std::function<void()> service_page_loaded;
    // Keeps the window's size, place and zoom between runs; none for a window that does not.
    std::shared_ptr<WindowStateKeeper> window_state;
};

// The custom schemes the environment is created with.
std::vector<SchemeRegistration> shell_schemes(const std::string& service_origin);

class WebView final : public WindowContent, public std::enable_shared_from_this<WebView> {
public:
    // Window thread. Creates the environment, the controller and the web view
    // for `window`, handling the thread's messages until they exist or fail,
    // then starts loading the setup's URL. With no runtime installed it shows
    // the missing-runtime dialog before it fails.
    static Result<std::shared_ptr<WebView>> create(const std::shared_ptr<MainWindow>& window, WebViewSetup setup);

    explicit WebView(WebViewSetup setup) : setup_(std::move(setup)) {}
    ~WebView() override;
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    void resized(HWND window, bool minimized) override;
    void moved() override;
    void focused() override;
    void eval(const std::string& script) override;
    void ask(const std::string& script, std::chrono::milliseconds patience, ScriptAnswer answered) override;
    std::optional<std::string> top_level_origin() override;
    void closing() override;

    // A page call on its way to a worker of the thread pool.
    struct CallJob {
        std::shared_ptr<const CommandHandler> commands;
        CallerContext caller;
        std::string command;
        std::string args_json;
        std::weak_ptr<MainWindow> window;
        std::weak_ptr<WebView> view;
        std::uint64_t id = 0;
        std::function<void(std::weak_ptr<WebView>, std::uint64_t, CommandReply)> finish;
    };

private:
    // The engine adapter carries the session's verbs out on this view.
    friend class Webview2Engine;

    // web_view_creation.cpp
    SessionSetup session_setup(ServiceIdentity service) const;
    // web_view.cpp: the view, its handlers, the engine's settings.
    Result<void> attach(HWND window, ComPtr<ICoreWebView2Controller> controller);
    // Puts the view's handlers on every event the shell follows.
    Result<void> watch_events(ICoreWebView2_22* view22);
    // The requests the shell answers: its schemes, and the service's documents
    // (the shell's own page is served under a failed service URL).
    Result<void> filter_requests(ICoreWebView2_22* view22);
    // Adds the page scripts to the web view; `ready` runs once the engine has
    // reported every one applied, or with the first failure.
    void add_page_scripts(std::function<void(Result<void>)> ready);
    void detach();
    HRESULT watch_permissions(ICoreWebView2* view);

    // navigation.cpp
    HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
    HRESULT on_frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
    HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);

    // page_recovery.cpp
    HRESULT on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
    HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
    // The page's process is busy, not gone: it is left to recover, and the
    // user is asked once it has stayed so for a while.
    void on_unresponsive();
    // Runs `work` on the window's thread after `delay`, in place of any work
    // still waiting from an earlier call.
    void later(std::chrono::milliseconds delay, std::function<void()> work);
    // The web view is gone with its browser process: a new one in its place, then `then`.
    void recreate_controller(std::function<void()> then);
    // A controller from the current environment; when it cannot make one and
    // `may_renew`, from a new environment.
    void create_controller(std::function<void()> then, bool may_renew);
    // A new environment, as at start-up, then a controller from it.
    void recreate_environment(std::function<void()> then);
    // A controller was made (or not) for the window: attaches it and goes on with `then`.
    void controller_created(HRESULT status, ICoreWebView2Controller* controller, const std::function<void()>& then,
                            bool may_renew);
    // No new web view could be made: the window shows the shell's own page
    // itself, and tries again.
    void recreation_failed();

    // asset_scheme.cpp. on_resource_requested hands each request the view filters (the
    // shell's schemes, the service's documents) to the part that serves it.
    HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
    void serve_asset(ICoreWebView2WebResourceRequestedEventArgs* args, ICoreWebView2WebResourceRequest* request,
                     const web::Url& url);

    // bridge_transport.cpp
    struct PendingCall {
        ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
        ComPtr<ICoreWebView2Deferral> deferral;
        std::string origin;
    };
    void serve_call(ICoreWebView2WebResourceRequestedEventArgs* args, ICoreWebView2WebResourceRequest* request,
                    const web::Url& url);
    // Hands `job` to the thread pool, and each queued call after it that cannot be started.
    void start_calls(std::unique_ptr<CallJob> job);
    // A served call's answer: the page gets it and the next queued call its place.
    void finish_call(std::uint64_t id, const CommandReply& reply);
    // Answers call `id`; false when it is no longer pending.
    bool answer_call(std::uint64_t id, const CommandReply& reply);
    void respond(ICoreWebView2WebResourceRequestedEventArgs* args, int status, std::string_view content_type,
                 std::string_view body, const std::string& allowed_origin, std::string_view extra_headers = {});

    // downloads.cpp
    HRESULT on_download_starting(ICoreWebView2DownloadStartingEventArgs* args);
    // Puts download `id` in the Downloads folder under `name`, or the first
    // free "name (n)"; false (the user told) when it cannot be saved.
    bool save_download(DownloadId id, ICoreWebView2DownloadStartingEventArgs* args, const std::string& name);
    // The download ended, whole or not: its name is let go of, an unfinished
    // file goes, and the user is told.
    void download_ended(DownloadId id, bool completed);
    // The window closes: every running download ends unfinished.
    void cut_off_downloads();
    void tell_download(bool saved, const std::string& name, const std::wstring& folder);

    // script_dialogs.cpp
    HRESULT on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args);

    // The desktop app's menu (context_menu.cpp), keys and zoom (keys.cpp).
    HRESULT on_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args);
    HRESULT on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args);
    HRESULT on_zoom_changed();
    void set_zoom(double factor);

    WebViewSetup setup_;
    HWND window_handle_ = nullptr;
    std::weak_ptr<MainWindow> window_;
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> view_;
    EventRegistrationToken navigation_token_{};
    EventRegistrationToken new_window_token_{};
    EventRegistrationToken resource_token_{};
    EventRegistrationToken completed_token_{};
    EventRegistrationToken process_token_{};
    EventRegistrationToken dialog_token_{};
    EventRegistrationToken frame_navigation_token_{};
    EventRegistrationToken download_token_{};
    EventRegistrationToken context_menu_token_{};
    EventRegistrationToken accelerator_token_{};
    EventRegistrationToken zoom_token_{};
    std::shared_ptr<PagePermissions> permissions_;
    std::shared_ptr<FullScreen> full_screen_;
    std::shared_ptr<PageColour> page_colour_ = std::make_shared<PageColour>();
    std::shared_ptr<const CommandHandler> commands_;
    std::uint64_t next_call_ = 1;
    std::map<std::uint64_t, PendingCall> pending_calls_;
    // Calls served at once and waiting (see call_queue.h).
    CallQueue<std::unique_ptr<CallJob>> calls_;

    // The top-level navigation that went ahead last, and its URL: the
    // engine's NavigationCompleted names only the id.
    std::uint64_t last_navigation_ = 0;
    std::string last_navigation_uri_;
    // The page's process has been reported unresponsive since, and last at;
    // the engine reports it again every few seconds until it answers.
    std::optional<std::chrono::milliseconds> unresponsive_since_;
    std::chrono::milliseconds unresponsive_last_{0};
    // The user is being asked about it.
    bool asking_about_unresponsive_ = false;
    DownloadNames download_names_;
    DownloadId next_download_ = 1;
    // The image the menu last offered to "Save image as", and, while its
    // download is judged, the folder the user chose for it in the engine's dialog.
    std::string image_offered_for_save_;
    std::optional<std::wstring> chosen_folder_;
    struct RunningDownload {
        ComPtr<ICoreWebView2DownloadOperation> operation;
        EventRegistrationToken token{};
        DownloadNames::Reservation name;
        std::wstring folder;
        std::wstring path;
    };
    std::map<DownloadId, RunningDownload> running_downloads_;
    // A new web view is being made.
    bool recreating_ = false;
    // The shell's own page while there is no web view to show it in.
    std::unique_ptr<OwnPageWindow> own_page_window_;
    std::unique_ptr<WindowTimer> timer_;  // when the system gives no `later`
    // The engine outlives the session that drives it.
    std::unique_ptr<Webview2Engine> engine_ = std::make_unique<Webview2Engine>(*this);
    std::unique_ptr<PageSession> session_;
};

}  // namespace vanto::shell::win32
