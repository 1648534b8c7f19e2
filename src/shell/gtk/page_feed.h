#pragma once

// What the WebKitGTK web view reports, handed to the window's page session as
// plain values, and the session's answers carried back to the view: its
// navigation and response decisions, loads, the end of its web process,
// sub-resource loads the engine cancelled, dialogs and print, the shell's
// scripts' messages (a followed link, a user's press), new windows, the
// network coming back and the downloads it starts.
//
// WebKitGTK does not say which frame a navigation belongs to when it asks, so
// a content rule list keeps the top-level document on the service; while it
// is being prepared, navigations wait for it, so that none is judged by
// another rule than the next one.

#include <webkit/webkit.h>

#include <memory>
#include <vector>

#include "shell/gtk/downloads.h"
#include "shell/gtk/glib_handles.h"
#include "shell/gtk/navigation_filter.h"
#include "shell/gtk/permissions.h"
#include "shell/gtk/webkit_engine.h"
#include "shell/session/page_session.h"
#include "web/result.h"

namespace vanto::shell::gtk {

class PageFeed {
public:
    // Connects to the engine's view; every argument outlives this object.
    PageFeed(WebKitEngine& engine, PageSession& session, PagePermissions& permissions);
    // Disconnects, and refuses the navigations still waiting.
    ~PageFeed();
    PageFeed(const PageFeed&) = delete;
    PageFeed& operator=(const PageFeed&) = delete;

    // A rule list is being prepared: navigations wait until it is settled.
    void await_filter() noexcept { filter_pending_ = true; }
    // Puts the prepared rule list (or none) in place and makes the decisions
    // that waited for it. Without one every navigation is taken for a
    // top-level one: sub-frames then miss out, but the top-level document can
    // never leave the service.
    void settle_filter(Result<FilterPtr> filter);

private:
    struct ResourceWatch;

    void decide_navigation(WebKitPolicyDecision* decision);
    void note_failed_resource(WebKitWebResource* resource, const std::string& first_uri, const GError* error);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static gboolean on_response(PageFeed& feed, WebKitResponsePolicyDecision* response);
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error,
                                   gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer self);
    static void on_resource_load_started(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                                         gpointer self);
    static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
    static gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer self);
    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
    static void on_user_activation(WebKitUserContentManager* manager, JSCValue* value, gpointer self);
    static void on_link_intent(WebKitUserContentManager* manager, JSCValue* value, gpointer self);
    static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);

    WebKitEngine& engine_;
    PageSession& session_;
    PagePermissions& permissions_;
    DownloadJudge judge_;
    bool filtered_ = false;
    bool filter_pending_ = false;
    std::vector<GObjectRef<WebKitPolicyDecision>> waiting_;
    gulong network_handler_ = 0;
    // What a resource's late report finds: this feed while it lives.
    std::shared_ptr<PageFeed*> alive_ = std::make_shared<PageFeed*>(this);
};

}  // namespace vanto::shell::gtk
