#pragma once

// A stand-in WebView2 engine for the Win32 shell's tests: COM objects that
// implement the real WebView2.h interfaces the shell uses, behaving as
// Microsoft's documentation says the engine does (completion handlers run
// later, on the thread that started the call; NavigationStarting before a
// navigation begins, cancelled by Cancel; NewWindowRequested handled with no
// new window opens none; a deferred web resource request waits for Complete).
// The test drives the "page" side through it and reads what the shell did.

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/win32/web_engine.h"

namespace vanto::test::stand_in {

using shell::win32::ComPtr;

struct Scheme {
    std::wstring name;
    std::vector<std::wstring> allowed_origins;
    bool treat_as_secure = false;
    bool has_authority = false;
};

struct Filter {
    std::wstring uri;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sources;
};

struct Response {
    bool answered = false;
    int status = 0;
    std::wstring headers;
    std::string body;
};

struct ExecutedScript {
    std::wstring text;
    DWORD thread = 0;
};

// What the shell asked of the engine, and the handlers it installed.
struct EngineRecord {
    // Environment creation.
    int environments_created = 0;
    // As an environment whose browser process ended may answer: it makes no
    // new controller (a new environment must), rather than one on a new
    // browser process.
    bool environment_ends_with_browser = false;
    int ended_environments = 0;  // environments up to this one make no controller
    std::wstring user_data_folder;
    std::wstring additional_arguments;
    std::vector<Scheme> schemes;
    // Controller. A new one is made after the browser process ended; the
    // web views of earlier ones no longer answer.
    int controllers_created = 0;
    int live_controller = 0;  // the one whose web view answers; 0 once the browser process ended
    // When set, what the completion of every controller creation reports (as
    // CO_E_SERVER_EXEC_FAILURE in WebView2Feedback discussion 3977), and how
    // many were refused so.
    std::optional<HRESULT> controller_failure;
    int controllers_refused = 0;
    HWND parent = nullptr;
    HWND content_window = nullptr;  // the live controller's child window in the parent
    RECT bounds{};
    bool visible = true;
    int focus_moves = 0;
    bool closed = false;  // the last controller made was closed
    // Web view.
    std::vector<std::wstring> document_scripts;
    // Scripts of the live web view whose completion has not reported yet, and
    // documents that were created meanwhile (and so went without them).
    int scripts_pending = 0;
    int documents_without_scripts = 0;
    // When set, what every script's completion reports.
    std::optional<HRESULT> script_failure;
    std::vector<Filter> filters;
    bool default_script_dialogs = true;
    // As runtimes before about: navigations became cancellable: such a
    // navigation goes ahead whatever the shell says.
    bool about_cancel_ignored = false;
    std::vector<std::wstring> navigations;  // Navigate calls
    // What NavigationStarting reports for a Navigate call, when not its URI.
    std::optional<std::wstring> navigate_reported_as;
    std::vector<std::wstring> strings;      // NavigateToString calls
    std::wstring current_page;              // the last navigation that went ahead
    // The document at the top came from NavigateToString: of an opaque origin.
    bool current_page_from_string = false;
    // What the shell answered the top document's own request with; empty when
    // the network answered it.
    std::string served_document;
    UINT64 last_navigation_id = 0;          // and its id
    std::vector<ExecutedScript> executed;
    ComPtr<ICoreWebView2NavigationStartingEventHandler> on_navigation_starting;
    ComPtr<ICoreWebView2NewWindowRequestedEventHandler> on_new_window;
    ComPtr<ICoreWebView2WebResourceRequestedEventHandler> on_resource;
    ComPtr<ICoreWebView2NavigationCompletedEventHandler> on_navigation_completed;
    ComPtr<ICoreWebView2ProcessFailedEventHandler> on_process_failed;
    ComPtr<ICoreWebView2ScriptDialogOpeningEventHandler> on_script_dialog;
    ComPtr<ICoreWebView2NavigationStartingEventHandler> on_frame_navigation_starting;
    ComPtr<ICoreWebView2DownloadStartingEventHandler> on_download_starting;
    ComPtr<ICoreWebView2PermissionRequestedEventHandler> on_permission_requested;
    ComPtr<ICoreWebView2ContextMenuRequestedEventHandler> on_context_menu;
    ComPtr<ICoreWebView2AcceleratorKeyPressedEventHandler> on_accelerator_key;
    ComPtr<ICoreWebView2ZoomFactorChangedEventHandler> on_zoom_changed;
    // Settings, as the engine's defaults have them until the shell puts its own.
    bool dev_tools = true;
    bool status_bar = true;
    bool default_context_menus = true;
    bool zoom_control = true;
    bool browser_accelerator_keys = true;
    bool swipe_navigation = true;
    // Zoom: the web view's own level (the host's, kept across navigations) and
    // the page's now, which a user's zoom changes until the next navigation.
    double host_zoom = 1.0;
    double zoom = 1.0;
    int zoom_events = 0;
    // What the engine did itself on keys ("find", "print", "reload", "reload past the cache",
    // "zoom", "developer tools", "back", "forward", "save page"), and the keys the page received.
    std::vector<std::wstring> engine_key_actions;
    std::vector<UINT> page_keys;
    std::vector<COREWEBVIEW2_PRINT_DIALOG_KIND> print_dialogs;  // ShowPrintUI calls
    ComPtr<ICoreWebView2FrameCreatedEventHandler> on_frame_created;
    ComPtr<ICoreWebView2ScreenCaptureStartingEventHandler> on_screen_capture;
    ComPtr<ICoreWebView2ContainsFullScreenElementChangedEventHandler> on_full_screen_changed;
    // An element of the page fills the web view.
    bool contains_full_screen = false;
    // Raised once a document's HTML has been parsed, before its navigation completes
    // (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2_2#add_domcontentloaded).
    ComPtr<ICoreWebView2DOMContentLoadedEventHandler> on_dom_content_loaded;
    // What ExecuteScript's completion reports for a script, as JSON; "null" when unset.
    std::function<std::wstring(const std::wstring& script)> script_result;
    // While set, ExecuteScript's completions are kept back, as for a page
    // busy in a long script, until finish_held_scripts.
    bool hold_script_results = false;
    std::vector<std::pair<ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>, std::wstring>> held_scripts;
    int finished_held_scripts = 0;
    // The engine's own "Save image as" opens its Save As dialog before any
    // event reaches the host; DownloadStarting then comes with the path the
    // user chose there as ResultFilePath, and none comes when the user cancels
    // (WebView2Feedback #2581: "the Save As dialog pops up before the event is
    // triggered"). What the user picks in it (none: cancels), and how often it opened.
    std::optional<std::wstring> save_as_choice;
    int save_as_dialogs = 0;
};

// What is under the pointer when the user asks for a context menu.
struct MenuTarget {
    COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND kind = COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE;
    bool editable = false;
    int spelling_suggestions = 0;  // for a misspelled word in an editable field
    bool selection = false;
    std::wstring link;    // a link's URL, when on one
    std::wstring source;  // an image's URL, when on one
    bool main_frame = true;
};

// What became of a context menu request.
struct MenuOutcome {
    bool raised = false;  // the event reached the shell
    bool shown = false;   // a menu appeared
    std::vector<std::wstring> names;  // its items' names, separators as "-"
};

// A pressed key and the modifiers held with it.
struct KeyPress {
    UINT key = 0;
    bool control = false;
    bool shift = false;
    bool alt = false;
};

struct KeyOutcome {
    bool raised = false;          // AcceleratorKeyPressed reached the shell
    bool handled = false;         // the shell took it
    std::wstring engine_action;   // what the engine did itself, if anything
    bool page_received = false;
};

// Which of the events a request was raised on; the frame's comes first.
struct RaisedEvents {
    bool frame = false;
    bool web_view = false;
};

// What became of a page's permission request.
struct PermissionOutcome {
    bool raised = false;    // the event reached the shell
    bool deferred = false;  // the shell took a deferral
    bool answered = false;  // answered at once, or its deferral completed
    COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
    bool saves_in_profile = true;
    RaisedEvents events;
};

// What became of a page's getDisplayMedia call.
struct ScreenCaptureOutcome {
    RaisedEvents raised;
    bool deferred = false;
    bool answered = false;
    bool cancelled = false;  // the page gets NotAllowedError; otherwise the engine's picker opens
};

// What the shell made of a download as it started.
struct DownloadOutcome {
    bool cancelled = false;
    bool handled = false;  // the engine's own download bar stays hidden
    std::wstring path;     // where it is saved
};

// What became of a page's dialog.
struct DialogOutcome {
    bool raised = false;  // the event reached the shell
    bool answered = false;  // handled at once, or its deferral completed
    bool accepted = false;
    std::wstring result_text;
};

class Engine {
public:
    // `failure`, when set, is what environment creation answers.
    explicit Engine(std::optional<HRESULT> failure = std::nullopt);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    shell::win32::EnvironmentFactory factory();
    EngineRecord& record() { return *record_; }

    // A navigation of the top-level document begins (a link, script, a
    // redirect). True when the shell let it go ahead; its document is then
    // requested, through the shell when a document filter takes its URL.
    bool begin_navigation(const std::wstring& uri, const std::wstring& referer = {}, bool user_initiated = false);
    // A sub-frame's navigation begins (the engine asks no hook of the page).
    void begin_frame_navigation(const std::wstring& uri, const std::wstring& referer, bool user_initiated);
    // A download starts, the engine suggesting a path for it; then, once the
    // shell has answered, its bytes arrive and it completes.
    DownloadOutcome start_download(const std::wstring& uri, const std::wstring& suggested_path);
    void complete_download();
    // Or the engine stops it for `reason`, as WebView2's interrupted state does.
    void interrupt_download(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason);
    // The last download's state and interruption reason, as the operation answers them.
    std::pair<COREWEBVIEW2_DOWNLOAD_STATE, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON> download_state() const;
    // A top-level navigation to `uri` turns out to be a download: WebView2
    // ends it with CONNECTION_ABORTED, then raises DownloadStarting
    // (WebView2Feedback #4417, #2163, #5172). No document of it ever
    // commits, so the web view's Source stays the page it was.
    DownloadOutcome navigate_to_download(const std::wstring& uri, const std::wstring& suggested_path);
    // The navigation that went ahead last ends, well or with `status`.
    void complete_navigation(bool success,
                             COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
    // The scripts kept back end, each with its result, in order.
    void finish_held_scripts();
    // A process of the engine fails. The browser process takes the web view with it.
    void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    // The document at `uri` opens a dialog; waits (handling messages) for a deferred answer.
    DialogOutcome open_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::wstring& message,
                              const std::wstring& default_text = {}, const std::wstring& uri = {});
    // A document of `uri` asks for a permission; waits (handling messages) for a deferred answer.
    PermissionOutcome request_permission(const std::wstring& uri, COREWEBVIEW2_PERMISSION_KIND kind,
                                         bool user_initiated);
    // The user right-clicks `target` in a page that handles contextmenu or not;
    // the engine's menu for it is offered to the shell.
    MenuOutcome request_context_menu(const MenuTarget& target, bool page_handles = false);
    // The user picks the item of the menu shown last whose name is `name`
    // (or whose label is, for the shell's own items). False when it is not there.
    bool choose_menu_item(const std::wstring& name);
    // What became of the download the engine's own "Save image as" started
    // when it was chosen last; none when it started none.
    const std::optional<DownloadOutcome>& menu_download() const { return menu_download_; }
    // The user presses a key while the web view has the focus.
    KeyOutcome press_key(const KeyPress& press);
    // The user zooms with Ctrl and the wheel to `factor`. (A pinch is no
    // such zoom: it is the page's scale, with "no effect on ... ZoomFactor",
    // https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2settings5.)
    void user_zoom(double factor);
    // A document inside the frame `frame` (from create_frame, or none for the
    // top-level document) asks for a permission: the frame's event first, the
    // web view's unless the frame's handler marked it handled. Waits
    // (handling messages) for a deferred answer.
    PermissionOutcome request_permission_in(std::optional<int> frame, const std::wstring& uri,
                                            COREWEBVIEW2_PERMISSION_KIND kind, bool user_initiated);
    // The document at `uri`, inside `frame` or at the top, calls getDisplayMedia.
    ScreenCaptureOutcome start_screen_capture(std::optional<int> frame, const std::wstring& uri);
    // The top-level document gets a new iframe: its number. Its descendants' requests are raised on it.
    int create_frame(const std::wstring& name);
    // The iframe goes away.
    void destroy_frame(int frame);
    // Handlers the shell holds on frame `frame`'s permission and screen-capture events.
    int frame_handlers(int frame) const;
    // An element enters or leaves full screen.
    void set_full_screen(bool contains);
    // The page asks for a new window. True when the request was handled.
    bool request_new_window(const std::wstring& uri);
    // A request the filters catch, as the engine reports it; waits (handling
    // messages) for a deferred answer.
    Response request(const std::wstring& uri, const std::wstring& method, const std::optional<std::wstring>& origin,
                     const std::string& body = {});
    // A script of the document at the top fetches `uri` with POST: the Origin
    // is that document's. A document of an opaque origin reaches no custom
    // scheme: no event is raised and nothing answers.
    Response fetch_from_top_document(const std::wstring& uri, const std::string& body = {});
    // The same request, left in flight: its number, for answer_of.
    std::size_t start_request(const std::wstring& uri, const std::wstring& method,
                              const std::optional<std::wstring>& origin, const std::string& body = {});
    // The answer to started request `number`, once the shell has given it.
    std::optional<Response> answer_of(std::size_t number) const;

private:
    std::shared_ptr<EngineRecord> record_;
    std::optional<HRESULT> failure_;
    ComPtr<ICoreWebView2DownloadOperation> download_;
    ComPtr<ICoreWebView2Environment> environment_;
    std::vector<ComPtr<ICoreWebView2WebResourceRequestedEventArgs>> started_;
    ComPtr<ICoreWebView2ContextMenuItemCollection> shown_menu_;
    MenuTarget shown_target_;
    std::optional<DownloadOutcome> menu_download_;
    std::vector<ComPtr<ICoreWebView2Frame>> frames_;
};

// The engine's context-menu request for `target` handed to `handler` on its
// own, with an environment that makes the shell's items, as the engine would.
MenuOutcome run_context_menu(
    const MenuTarget& target, bool dev_tools,
    const std::function<HRESULT(ICoreWebView2Environment*, ICoreWebView2ContextMenuRequestedEventArgs*)>& handler);

}  // namespace vanto::test::stand_in
