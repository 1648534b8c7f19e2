#pragma once

// What a window's web engine reports to the page session, as plain values.
// Each engine says what it knows and no more: WebKitGTK cannot always tell a
// sub-frame's navigation from the top-level document's when it asks; WebView2
// reports a download's cut-off navigation as a failed one. The session, not
// the engine adapter, decides what each report means.

#include <cstdint>
#include <optional>
#include <string>

#include "shell/rules/permission_policy.h"

namespace vanto::shell {

// Which document a navigation is for.
enum class NavigationFrame {
    top_level,
    sub_frame,
    // The engine cannot tell when it asks; it keeps the top-level document in
    // the service by its own means (WebKitGTK's content rule list).
    unknown,
};

struct NavigationRequest {
    std::string url;
    NavigationFrame frame = NavigationFrame::top_level;
    // The user's own click or key press started it.
    bool user_gesture = false;
    // The Referer it is sent with, when the engine says: the download it may
    // become is judged by who started it.
    std::string referer = std::string();
};

enum class NavigationVerdict { proceed, refuse };

enum class LoadFailureKind {
    // The network or the server failed (no route, refused, TLS, DNS, a status
    // the engine takes for a failure): the service cannot be reached.
    unreachable,
    // The engine or the shell stopped the load (a newer navigation, the
    // user, a refused decision, the end of the web process).
    cancelled,
    // The connection was cut off. WebView2 reports a navigation that becomes
    // a download this way (CONNECTION_ABORTED, then DownloadStarting;
    // WebView2Feedback #4417), so it is an outage only if no download follows.
    aborted,
    // The engine's rule list stopped a top-level load before any request: a
    // navigation out of the service, which the navigation hook then meets.
    blocked_at_top,
    // The load became a download.
    became_download,
    // Any other failure (a certificate the engine refuses, an answer it
    // cannot use): the engine's own error page says what it is.
    other,
};

// A top-level load that failed.
struct LoadFailure {
    std::string url;
    LoadFailureKind kind = LoadFailureKind::unreachable;
};

enum class WebProcessEndKind {
    crashed,
    memory_limit,
    ended_by_shell,
    // The page stopped answering but its process lives (WebView2 reports it
    // again every few seconds); it may still recover.
    unresponsive,
    // The process of one frame only ended; the page goes on.
    frame_process_ended,
    // The engine's own browser process ended and took the web view with it.
    engine_lost,
};

enum class DialogKind { alert, confirm, prompt, before_unload, print };

struct DialogRequest {
    DialogKind kind = DialogKind::alert;
    // The serialised origin of the document that asks; empty when the engine
    // does not say.
    std::string frame_origin;
    // The frame script marked the dialog as opened for the user's own press
    // (where the engine cannot tell the shell of presses in its own way).
    bool marked_for_user_press = false;
};

enum class DialogVerdict { show, dismiss };

using DownloadId = std::uint64_t;

struct DownloadRequest {
    DownloadId id = 0;
    std::string url;
    // The Referer the engine sent, when it says.
    std::string referer = std::string();
    // The name the page or server suggests, when the engine knows it at the
    // start (else it comes with download_named).
    std::optional<std::string> suggested_name;
};

struct PermissionRequest {
    CapabilityKind kind = CapabilityKind::other;
    // The serialised origin of the requesting document, when known.
    std::optional<std::string> frame_origin;
    bool top_level = false;
    bool user_activation = false;
    // The engine does not say who asks, and more than one document may have:
    // this is the least trusted of them.
    bool requester_uncertain = false;
};

}  // namespace vanto::shell
