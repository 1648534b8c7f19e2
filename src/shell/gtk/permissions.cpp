/*
 * Answers the permission requests of watched web views. Messages from frames are noted as namings
 * for their view; when the engine then raises a request, the namings help tell who asks, the
 * session forms the question and the desk answers it at once or leaves it waiting. Waiting
 * requests sit in pending_ under a ticket until a prompt is answered or their view is forgotten.
 * One prompt is open at a time, and each settlement is followed by a look for the next.
 */
#include "shell/gtk/permissions.h"

#include <cstdio>
#include <utility>

#include "shell/gtk/monotonic_clock.h"
#include "shell/gtk/page_scripts.h"
#include "shell/rules/state_file.h"
#include "shell/session/named_requester.h"
#include "web/url.h"

namespace vanto::shell::gtk {
namespace {

CapabilityKind kind_of(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // Display capture arrives as the same request type as camera and microphone, so it is
        // singled out before the devices are looked at.
        if (webkit_user_media_permission_is_for_display_device(media)) return CapabilityKind::display_capture;
        const bool audio = webkit_user_media_permission_is_for_audio_device(media);
        const bool video = webkit_user_media_permission_is_for_video_device(media);
        if (audio && video) return CapabilityKind::camera_and_microphone;
        // Audio alone gives microphone. Everything else left here gives camera, including a
        // request that reports neither device.
        return audio ? CapabilityKind::microphone : CapabilityKind::camera;
    }
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return CapabilityKind::geolocation;
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return CapabilityKind::notifications;
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return CapabilityKind::pointer_lock;
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return CapabilityKind::clipboard_read;
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return CapabilityKind::device_info;
    // Protected media keys, storage access, media plug-in installs and anything the engine adds later.
    return CapabilityKind::other;
}

PermissionRequest request_from(const Naming& naming) {
    return PermissionRequest{naming.kind, naming.origin, naming.top_level, naming.user_activation};
}

// The window's own entries share the file: each write starts from what it holds now.
void keep_answers(const std::filesystem::path& file, const std::set<KeptAnswer>& kept) {
    StateEntries entries = read_state_file(file);
    store_kept_answers(entries, kept);
    // A failed write is only logged; the caller is not told.
    if (auto written = write_state_file(file, entries); !written) {
        std::fprintf(stderr, "VANTO: the permission answers could not be kept: %s\n", written.error().message.c_str());
    }
}

}  // namespace

// The desk's arguments read state_file_, so that member has to be declared before desk_: members
// are initialised in declaration order, not in the order written here. The callback captures its
// own copy of the path.
PagePermissions::PagePermissions(std::string product_name, std::string service_origin,
                                 std::filesystem::path state_file)
    : state_file_(std::move(state_file)),
      desk_(std::move(product_name), std::move(service_origin), kept_answers_from(read_state_file(state_file_)),
            [file = state_file_](const std::set<KeptAnswer>& kept) { keep_answers(file, kept); }) {}

void PagePermissions::install_script(WebKitUserContentManager* scripts) {
    add_user_script(scripts, requester_intents_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
}

PagePermissions::~PagePermissions() = default;

// Call once per view until forget(): a second call would replace the entry but connect the handler
// twice. Only the session's address is kept, so the session must live until then.
void PagePermissions::watch(WebKitWebView* view, const PageSession& session) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_webrtc(settings, TRUE);
#ifdef VANTO_MOCK_CAPTURE_DEVICES
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
#endif
    watched_[view] = Watched{&session, RequesterNamings{}};
    g_signal_connect(view, "permission-request", G_CALLBACK(&PagePermissions::on_permission_request), this);
}

void PagePermissions::forget(WebKitWebView* view) {
    g_signal_handlers_disconnect_by_data(view, this);
    watched_.erase(view);
    // Gathered first and settled after the loop, because settle() erases from pending_ and would
    // invalidate the iterator.
    std::vector<PermissionDesk::Settled> settled;
    for (const auto& [ticket, pending] : pending_) {
        if (pending.view != view) continue;
        // A true result means the open prompt was about this ticket, so the prompt goes too.
        if (desk_.withdraw(ticket)) close_prompt();
        settled.push_back(PermissionDesk::Settled{ticket, false});
    }
    settle(settled);
    // Closing the prompt may have made room for a question from another view.
    show_next_prompt();
}

// The returned text is the reply to the message. "false" is given only when full screen is
// refused; an unknown view, an unreadable message and a noted naming all get "null".
std::string PagePermissions::note_intent(WebKitWebView* view, std::string_view origin, std::string_view body) {
    const auto found = watched_.find(view);
    if (found == watched_.end()) return "null";
    auto message = read_requester_message(origin, body, monotonic_now());
    if (!message) return "null";
    // This message reports that an earlier call has ended, so its naming is marked by origin,
    // document and call and nothing new is noted.
    if (message->settled) {
        const Naming& call = *message->settled;
        found->second.namings.settled(call.origin, call.document, call.call);
        return "null";
    }
    Naming& naming = *message->naming;
    // Asked before the move below, which empties the naming. A refused one is not noted, so it
    // cannot serve a later request.
    if (naming.kind == CapabilityKind::fullscreen && !found->second.session->allows_full_screen(request_from(naming))) {
        return "false";
    }
    found->second.namings.note(std::move(naming));
    return "null";
}

void PagePermissions::page_changed(WebKitWebView* view) {
    const auto found = watched_.find(view);
    // Namings belong to the document that sent them; kept longer, they could put an old page's
    // name to a new page's request.
    if (found != watched_.end()) found->second.namings.clear();
}

PermissionRequest PagePermissions::requester(Watched& watched, CapabilityKind kind) {
    return named_requester(*watched.session, watched.namings, kind, monotonic_now());
}

// A view that is not watched is refused.
bool PagePermissions::allows_full_screen(WebKitWebView* view) {
    const auto found = watched_.find(view);
    if (found == watched_.end()) return false;
    return found->second.session->allows_full_screen(requester(found->second, CapabilityKind::fullscreen));
}

gboolean PagePermissions::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self) {
    auto& permissions = *static_cast<PagePermissions*>(self);
    const CapabilityKind kind = kind_of(request);
    const auto found = permissions.watched_.find(view);
    // No session can be asked about an unwatched view, so the request is denied rather than left
    // to the engine's default.
    if (found == permissions.watched_.end()) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    PermissionQuestion question = found->second.session->permission_question(requester(found->second, kind));
    const PermissionDesk::Ticket ticket = permissions.next_ticket_++;
    const auto now = permissions.desk_.submit(ticket, std::move(question));
    // The outer test asks whether there is an answer yet, the inner one what it is: an empty
    // optional waits for a prompt, while one holding false is denied now.
    if (now) {
        if (*now) {
            webkit_permission_request_allow(request);
        } else {
            webkit_permission_request_deny(request);
        }
        return TRUE;
    }
    // The request is answered after this handler has returned, so a reference is held until
    // settle() erases the entry.
    permissions.pending_.emplace(ticket, Pending{GObjectRef<WebKitPermissionRequest>::retain(request), view});
    permissions.show_next_prompt();
    return TRUE;
}

// One call can settle several requests: {3, true} and {4, false} allow ticket 3 and deny ticket 4.
// A ticket no longer in pending_ is skipped, so no request is answered twice, and erasing the
// entry releases the request.
void PagePermissions::settle(const std::vector<PermissionDesk::Settled>& settled) {
    for (const auto& [ticket, allowed] : settled) {
        const auto found = pending_.find(ticket);
        if (found == pending_.end()) continue;
        WebKitPermissionRequest* request = found->second.request.get();
        if (allowed) {
            webkit_permission_request_allow(request);
        } else {
            webkit_permission_request_deny(request);
        }
        pending_.erase(found);
    }
}

void PagePermissions::show_next_prompt() {
    // The question stays with the desk and is looked for again when the open prompt is answered or
    // a view is forgotten.
    if (prompt_) return;
    const auto text = desk_.prompt_to_show();
    if (!text) return;
    const auto pending = pending_.find(desk_.prompted().value_or(0));
    // The prompt is attached to the window of the view that asked. With no such entry, or a view
    // not placed in a window, it opens without a parent.
    GtkRoot* root = pending != pending_.end() ? gtk_widget_get_root(GTK_WIDGET(pending->second.view)) : nullptr;
    GtkWindow* parent = root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    const Prompt prompt{*text, std::string(kPromptAllow), std::string(kPromptBlock)};
    prompt_ = std::make_unique<PromptWindow>(parent, prompt, [this](bool allowed) {
        answer_prompt(allowed ? PromptAnswer::allow : PromptAnswer::block);
    });
}

void PagePermissions::close_prompt() { prompt_.reset(); }

void PagePermissions::answer_prompt(PromptAnswer answer) {
    close_prompt();
    settle(desk_.answer(answer));
    // Needs prompt_ to be empty by now, or it would return without showing anything.
    show_next_prompt();
}

}  // namespace vanto::shell::gtk
