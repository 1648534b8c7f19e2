#pragma once

// Everything a window decides about its page, made once for every engine:
// which navigations the top-level document and the frames may make, what
// becomes of a load that fails and of a web process that ends (the reload's
// back-off, the shell's own page, the last service page to come back to),
// which page dialogs open, which downloads start and under what name, who a
// permission request is from, which frame documents are refused, and the
// zoom steps. The window shell's engine adapter hands the engine's events in
// as plain values and carries the answers out through the Engine's verbs.
// User-interface thread only.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/contract/window.h"
#include "shell/rules/backoff.h"
#include "shell/rules/dialog_gate.h"
#include "shell/rules/frame_refusals.h"
#include "shell/rules/own_page.h"
#include "shell/rules/page_recovery.h"
#include "shell/rules/permission_desk.h"
#include "shell/session/engine.h"
#include "shell/session/service_identity.h"

namespace vanto::shell {

struct SessionSetup {
    ServiceIdentity service;
    // The product's name, on the shell's own page.
    std::string product_name;
    // The page the window opens with; nothing for an empty window.
    std::optional<std::string> first_url;
    // The window keeps its top-level document on the service: it goes back to
    // the service's page when something else is shown there, and shows the
    // shell's own page when the service cannot be reached.
    bool keeps_to_service = false;
    // The top-level navigations' judge (main thread); none lets every one proceed.
    NavigationHook on_navigation;
    NewWindowHook on_new_window;
    // The public suffix list's lookup, for the sites frames are refused by;
    // none takes each host for a site of its own.
    RegistrableDomainOf registrable_domain = nullptr;
};

// How many of the last navigations are remembered for the downloads that
// follow from them: enough to meet the download each may become.
inline constexpr std::size_t kRecentNavigations = 16;

// How long a load cut off by a broken connection waits for the download it may
// have become, when no other event comes first. WebView2 reports the download
// right after the failed navigation; a second is a wide margin on a loaded machine.
inline constexpr std::chrono::milliseconds kAbortedLoadWait{1000};

enum class ZoomStep { in, out, reset };

class PageSession {
public:
    // `engine` outlives the session.
    PageSession(Engine& engine, SessionSetup setup);
    ~PageSession();
    PageSession(const PageSession&) = delete;
    PageSession& operator=(const PageSession&) = delete;

    // The window is built: its first page loads.
    void start();

    // --- the engine's events ---
    // A script of the shell's own named the link the user follows in the
    // top-level document, just before the engine asks about it: the next
    // navigation of exactly that URL that the engine cannot place is the
    // top-level document's.
    void link_followed(std::string_view url);
    NavigationVerdict navigation_requested(const NavigationRequest& request);
    // The response of a top-level document that the engine's rule list let
    // through, before it is shown: the hook has its say on it too.
    NavigationVerdict top_level_response(std::string_view url);
    // A page asked for a new window: the hook takes the URL; none ever opens.
    void new_window_requested(std::string_view url);
    // A document was committed at the top level.
    void committed(std::string_view url);
    // Whether the session took care of the failure, so that the engine shows
    // no error page of its own.
    bool load_failed(const LoadFailure& failure);
    // A load other than the top-level page's, which asked for `first_url`
    // first, was cancelled.
    void sub_load_cancelled(std::string_view first_url);
    // The frame document refused from now on because loading it ended the
    // process, if any (for the shell's log).
    std::optional<std::string> web_process_ended(WebProcessEndKind kind);
    void network_back();
    // No web view could be made again for the window: the service's page is
    // tried again later, as for an unreachable service.
    void engine_unavailable();
    // The user pressed a key or a button in the top-level document.
    void user_pressed();
    DialogVerdict dialog_requested(const DialogRequest& request);
    // The title of a page's dialog that opens: the product's name for the
    // service's own documents (and where the engine does not say who asks);
    // a document of another origin is named, as the permission prompts name
    // it, so that no frame asks for anything in the product's name.
    std::string dialog_title(const DialogRequest& request) const;
    // Whether the download may go on; a refused one is cancelled. One whose
    // name is known is saved at once, else once download_named tells it.
    bool download_requested(const DownloadRequest& request);
    void download_named(DownloadId id, std::string_view suggested_name);
    // The question the permission policy answers for `request`.
    PermissionQuestion permission_question(const PermissionRequest& request) const;
    // Of the documents that may have made a request (none empty), the one
    // least trusted with what it asks for: the one the user is told of.
    std::size_t least_trusted(const std::vector<PermissionRequest>& candidates) const;
    bool allows_full_screen(const PermissionRequest& request) const;

    // --- the user's own requests ---
    // The user chose to save `url` (an image, from the menu): its download is theirs.
    void download_chosen(std::string_view url);
    void reload(bool bypass_cache);
    // The user asked for the service's page again (the shell's own page's
    // button, a page that stopped answering): loaded now, a new series of retries.
    void try_again();
    void zoom(ZoomStep step);
    // A pinch that began at zoom level `start` has spread the fingers by `scale`.
    void pinch(double start, double scale);

    // --- what the window shows ---
    // The page the window comes back to: the last service page it committed, or its first page.
    std::string service_url() const;
    // Whether the window waits for an unreachable service, on the shell's own page.
    bool waiting_for_service() const noexcept { return recovery_.offline(); }
    const ServiceIdentity& service() const noexcept { return setup_.service; }
    // Whether the top-level document now is one the service grants things to.
    bool top_is_service() const;

private:
    void reload_service_after(std::chrono::milliseconds delay);
    void load_service_page(const std::string& url);
    void cancel_reload();
    void show_own_page(OwnPageReason reason, const std::string& failed_url);
    void service_unreachable(const std::string& url);
    // An aborted load held back until the next event says whether a download followed.
    void settle_aborted_load(bool download_followed);
    struct SeenNavigation {
        std::string url;
        bool user_gesture = false;
        std::string referer;
    };
    void note_navigation(SeenNavigation seen);
    // The latest of the recent navigations to `url`, if any.
    const SeenNavigation* seen_navigation(std::string_view url) const;
    Requester requester_of(const PermissionRequest& request) const;

    Engine& engine_;
    const SessionSetup setup_;
    std::string last_service_url_;
    PageRecovery recovery_;
    FrameRefusals frame_refusals_;
    Backoff crash_backoff_{kWebProcessRestart};
    Backoff unreachable_backoff_{kServiceRetry};
    DialogGate dialog_gate_;
    std::string followed_link_;
    std::optional<LaterId> reload_;
    std::optional<std::string> aborted_load_;
    std::optional<LaterId> aborted_wait_;
    std::deque<SeenNavigation> recent_navigations_;  // oldest first
};

}  // namespace vanto::shell
