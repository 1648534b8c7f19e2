#pragma once

// Every permission request of the engine, answered by the shell's decision
// table: at once, by an answer the user gave before, or by a prompt of the
// shell's own, modal to the requesting window. Camera and microphone, the
// screen, location, clipboard, pointer lock, notifications, device labels and
// whatever else the engine asks. One for the engine, user-interface thread only.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/glib_handles.h"
#include "shell/gtk/prompt_window.h"
#include "shell/gtk/requester_intents.h"
#include "shell/rules/permission_desk.h"
#include "shell/session/page_session.h"

namespace vanto::shell::gtk {

class PagePermissions {
public:
    // `state_file` is the shell's state file, which keeps the kept answers.
    PagePermissions(std::string product_name, std::string service_origin, std::filesystem::path state_file);
    ~PagePermissions();
    PagePermissions(const PagePermissions&) = delete;
    PagePermissions& operator=(const PagePermissions&) = delete;

    // Adds the naming script to `scripts` (see requester_intents.h).
    static void install_script(WebKitUserContentManager* scripts);
    // Turns on what capture needs in the view's settings and takes its
    // requests; `session`, the view's, says who asks. It outlives the watch.
    void watch(WebKitWebView* view, const PageSession& session);
    // The view is going: its waiting requests are denied, its prompt closed.
    void forget(WebKitWebView* view);

    // A new top-level document committed in `view`: the namings of the documents that went are dropped. A call
    // the engine answered without a request (a grant it still held) leaves its naming behind, which must not be
    // taken for another document's request.
    void page_changed(WebKitWebView* view);
    // Whether the document that just asked `view` for full screen may have it.
    bool allows_full_screen(WebKitWebView* view);

    // A message of the script (a naming, or a call answered), as the transport received it; the reply to it. Full
    // screen is decided at its naming, so that a document refused it never asks the engine: "false" for such a
    // refusal, else "null".
    std::string note_intent(WebKitWebView* view, std::string_view origin, std::string_view body);

private:
    struct Pending {
        GObjectRef<WebKitPermissionRequest> request;
        WebKitWebView* view = nullptr;
    };
    struct Watched {
        const PageSession* session = nullptr;
        RequesterNamings namings;
    };

    static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
    // Who asks for `kind` in the watched view, as far as the namings tell; the naming taken is used up.
    static PermissionRequest requester(Watched& watched, CapabilityKind kind);
    void settle(const std::vector<PermissionDesk::Settled>& settled);
    // Opens the next prompt the desk has, if none is open.
    void show_next_prompt();
    void answer_prompt(PromptAnswer answer);
    void close_prompt();

    const std::filesystem::path state_file_;
    PermissionDesk desk_;
    std::map<WebKitWebView*, Watched> watched_;
    std::map<PermissionDesk::Ticket, Pending> pending_;
    PermissionDesk::Ticket next_ticket_ = 1;
    std::unique_ptr<PromptWindow> prompt_;
};

}  // namespace vanto::shell::gtk
