#pragma once

// WebView2's permission requests, answered by the shell's decision table: at
// once, by an answer the user gave before, or (with the event deferred) by a
// prompt of the shell's own, modal to the window. The engine's own prompts
// never show, and its profile keeps no answer: the shell keeps them. Window
// thread only.
//
// Who asks: the web view's own events cannot tell the top-level document
// from a frame of the same origin, so each frame the engine creates under the
// top-level document is watched too. A frame's requests (its descendants'
// included) reach the frame's events first, are judged there as a frame's,
// and are marked handled so that the web view's events see the top-level
// document's only (ICoreWebView2Frame3::add_PermissionRequested,
// ICoreWebView2Frame6::add_ScreenCaptureStarting on Microsoft Learn).
//
// Screen capture (getDisplayMedia) has no permission kind: it comes through
// ScreenCaptureStarting, asked about every time; an Allow lets the engine's
// own picker open, a Block cancels it.
//
// Pointer lock has neither a permission kind nor an event: the engine grants
// it on the user's press, which is the table's rule for the service's
// documents; a frame of another origin is not told apart there.

#include <windows.h>

#include <WebView2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/rules/permission_desk.h"
#include "shell/rules/state_store.h"
#include "shell/session/service_identity.h"
#include "shell/win32/com_ptr.h"

namespace vanto::shell::win32 {

class MainWindow;

// Asks the user `question` with Allow and Block, modal to `owner`; closing it is a Block.
using PermissionPrompt = std::function<PromptAnswer(HWND owner, const std::wstring& question)>;

// The system's task dialog.
PromptAnswer show_permission_prompt(HWND owner, const std::wstring& question);

// The engine's permission kinds in the shell's terms.
CapabilityKind capability_of(COREWEBVIEW2_PERMISSION_KIND kind) noexcept;

// Which event a request was raised on.
enum class RaisedOn { web_view, frame };

// Who asks, from the event the request came through and the requesting
// document's origin. A frame of another origin reaches the engine's events
// only where the page's allow attribute delegated the capability to it; a
// document of another origin at the top is no document of the service.
Requester requester_of(RaisedOn raised_on, const std::string& origin, const ServiceIdentity& service) noexcept;

class PagePermissions : public std::enable_shared_from_this<PagePermissions> {
public:
    // `state` is the shell's state file, which keeps the kept answers between runs.
    PagePermissions(std::string product_name, ServiceIdentity service, std::shared_ptr<StateStore> state,
                    PermissionPrompt prompt);
    PagePermissions(const PagePermissions&) = delete;
    PagePermissions& operator=(const PagePermissions&) = delete;

    // Takes the web view's permission and screen-capture requests, and those
    // of every frame it creates. Screen capture needs ICoreWebView2_27
    // (1.0.2903.40); where the runtime lacks it, the engine's own picker,
    // which asks every time, stays.
    HRESULT watch(ICoreWebView2* view, std::weak_ptr<MainWindow> window);
    // The web view is going: its events and its frames' are let go.
    void unwatch();

    HRESULT on_permission_requested(ICoreWebView2PermissionRequestedEventArgs* args, RaisedOn raised_on);
    HRESULT on_screen_capture_starting(ICoreWebView2ScreenCaptureStartingEventArgs* args, RaisedOn raised_on);
    // The window is going: what waits is denied.
    void deny_all();

private:
    struct Pending {
        std::function<void(bool allowed)> answer;
        ComPtr<ICoreWebView2Deferral> deferral;
    };
    struct WatchedFrame {
        ComPtr<ICoreWebView2Frame> frame;
        EventRegistrationToken permission{};
        EventRegistrationToken capture{};
        EventRegistrationToken destroyed{};
        bool captures = false;
    };
    // Answers `question` now, or takes the event's deferral and asks the user.
    void judge(PermissionQuestion question, std::function<void(bool allowed)> answer,
               const std::function<HRESULT(ICoreWebView2Deferral**)>& defer);
    void settle(const std::vector<PermissionDesk::Settled>& settled);
    void show_next_prompt();
    void watch_frame(ICoreWebView2Frame* frame);
    void forget_frame(ICoreWebView2Frame* frame);

    const ServiceIdentity service_;
    PermissionPrompt prompt_;
    PermissionDesk desk_;
    std::map<PermissionDesk::Ticket, Pending> pending_;
    PermissionDesk::Ticket next_ticket_ = 1;
    std::weak_ptr<MainWindow> window_;
    ComPtr<ICoreWebView2> view_;
    EventRegistrationToken permission_token_{};
    EventRegistrationToken capture_token_{};
    EventRegistrationToken frame_token_{};
    bool captures_ = false;
    std::map<ICoreWebView2Frame*, WatchedFrame> frames_;
};

}  // namespace vanto::shell::win32
