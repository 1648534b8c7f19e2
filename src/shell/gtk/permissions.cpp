#include "shell/gtk/permissions.h"

#include <cstdio>
#include <utility>

#include "shell/gtk/monotonic_clock.h"
#include "shell/gtk/page_scripts.h"
#include "shell/rules/state_file.h"
#include "web/url.h"

namespace vanto::shell::gtk {
namespace {

CapabilityKind kind_of(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        if (webkit_user_media_permission_is_for_display_device(media)) return CapabilityKind::display_capture;
        const bool audio = webkit_user_media_permission_is_for_audio_device(media);
        const bool video = webkit_user_media_permission_is_for_video_device(media);
        if (audio && video) return CapabilityKind::camera_and_microphone;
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

std::string origin_of(const char* uri) {
    const auto url = web::parse_url(uri != nullptr ? uri : "");
    return url ? url->origin() : std::string("null");
}

// The window's own entries share the file: each write starts from what it holds now.
void keep_answers(const std::filesystem::path& file, const std::set<KeptAnswer>& kept) {
    StateEntries entries = read_state_file(file);
    store_kept_answers(entries, kept);
    if (auto written = write_state_file(file, entries); !written) {
        std::fprintf(stderr, "VANTO: the permission answers could not be kept: %s\n", written.error().message.c_str());
    }
}

}  // namespace

PagePermissions::PagePermissions(std::string product_name, std::string service_origin,
                                 std::filesystem::path state_file)
    : service_origin_(service_origin),
      state_file_(std::move(state_file)),
      desk_(std::move(product_name), std::move(service_origin), kept_answers_from(read_state_file(state_file_)),
            [file = state_file_](const std::set<KeptAnswer>& kept) { keep_answers(file, kept); }) {}

void PagePermissions::install_script(WebKitUserContentManager* scripts) {
    add_user_script(scripts, requester_intents_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
}

void PagePermissions::watch(WebKitWebView* view) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_webrtc(settings, TRUE);
#ifdef VANTO_MOCK_CAPTURE_DEVICES
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
#endif
    intents_[view];
    g_signal_connect(view, "permission-request", G_CALLBACK(&PagePermissions::on_permission_request), this);
}

void PagePermissions::forget(WebKitWebView* view) {
    g_signal_handlers_disconnect_by_data(view, this);
    intents_.erase(view);
    std::vector<PermissionDesk::Settled> settled;
    for (const auto& [ticket, pending] : pending_) {
        if (pending.view != view) continue;
        if (desk_.withdraw(ticket)) close_prompt();
        settled.push_back(PermissionDesk::Settled{ticket, false});
    }
    settle(settled);
    show_next_prompt();
}

std::string PagePermissions::note_intent(WebKitWebView* view, std::string_view origin, std::string_view body) {
    const auto found = intents_.find(view);
    if (found == intents_.end()) return "null";
    auto intent = read_requester_intent(origin, body, monotonic_now());
    if (!intent) return "null";
    if (intent->kind == CapabilityKind::fullscreen &&
        decide_permission(intent->kind, requester_of(view, intent), intent->user_activation) != PermissionRule::allow) {
        return "false";
    }
    found->second.note(std::move(*intent));
    return "null";
}

Requester PagePermissions::requester_of(WebKitWebView* view, const std::optional<RequesterIntent>& intent) const {
    if (!intent) return Requester::other_frame;
    if (intent->origin != service_origin_) {
        // The engine keeps a capability from a frame of another origin unless the page's allow attribute hands it
        // on, so a request of such a frame that reached the shell was delegated.
        return Requester::delegated_frame;
    }
    const bool top_is_service = origin_of(webkit_web_view_get_uri(view)) == service_origin_;
    return intent->top_level && top_is_service ? Requester::service_top_level : Requester::service_frame;
}

void PagePermissions::page_changed(WebKitWebView* view) {
    const auto found = intents_.find(view);
    if (found != intents_.end()) found->second = RequesterIntents{};
}

bool PagePermissions::allows_full_screen(WebKitWebView* view) {
    const auto found = intents_.find(view);
    if (found == intents_.end()) return false;
    const auto intent = found->second.take(CapabilityKind::fullscreen, monotonic_now());
    return decide_permission(CapabilityKind::fullscreen, requester_of(view, intent), intent && intent->user_activation) ==
           PermissionRule::allow;
}

gboolean PagePermissions::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self) {
    auto& permissions = *static_cast<PagePermissions*>(self);
    const CapabilityKind kind = kind_of(request);
    const auto found = permissions.intents_.find(view);
    std::optional<RequesterIntent> intent;
    if (found != permissions.intents_.end()) intent = found->second.take(kind, monotonic_now());
    PermissionQuestion question{kind, permissions.requester_of(view, intent), intent ? intent->origin : "null",
                                intent && intent->user_activation};
    const PermissionDesk::Ticket ticket = permissions.next_ticket_++;
    const auto now = permissions.desk_.submit(ticket, std::move(question));
    if (now) {
        if (*now) {
            webkit_permission_request_allow(request);
        } else {
            webkit_permission_request_deny(request);
        }
        return TRUE;
    }
    permissions.pending_.emplace(ticket, Pending{GObjectRef<WebKitPermissionRequest>::retain(request), view});
    permissions.show_next_prompt();
    return TRUE;
}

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
    if (prompt_) return;
    const auto text = desk_.prompt_to_show();
    if (!text) return;
    prompted_ = desk_.prompted().value_or(0);
    const auto pending = pending_.find(prompted_);
    GtkRoot* root = pending != pending_.end() ? gtk_widget_get_root(GTK_WIDGET(pending->second.view)) : nullptr;

    GtkWidget* dialog = gtk_window_new();
    prompt_ = GObjectRef<GtkWindow>::retain(GTK_WINDOW(dialog));
    GtkWindow* window = prompt_.get();
    // The question is the title too, so that the window list and assistive technology name it.
    gtk_window_set_title(window, text->c_str());
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_destroy_with_parent(window, TRUE);
    if (root != nullptr && GTK_IS_WINDOW(root)) gtk_window_set_transient_for(window, GTK_WINDOW(root));

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
    for (auto setter : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom, gtk_widget_set_margin_start,
                        gtk_widget_set_margin_end}) {
        setter(box, 18);
    }
    GtkWidget* label = gtk_label_new(text->c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
    gtk_box_append(GTK_BOX(box), label);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    const std::string block_label = "_" + std::string(kPromptBlock);
    const std::string allow_label = "_" + std::string(kPromptAllow);
    GtkWidget* block = gtk_button_new_with_mnemonic(block_label.c_str());
    GtkWidget* allow = gtk_button_new_with_mnemonic(allow_label.c_str());
    gtk_box_append(GTK_BOX(buttons), block);
    gtk_box_append(GTK_BOX(buttons), allow);
    gtk_box_append(GTK_BOX(box), buttons);
    gtk_window_set_child(window, box);

    g_signal_connect(block, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                         static_cast<PagePermissions*>(self)->answer_prompt(PromptAnswer::block);
                     }),
                     this);
    g_signal_connect(allow, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                         static_cast<PagePermissions*>(self)->answer_prompt(PromptAnswer::allow);
                     }),
                     this);
    // Escape closes it, as it closes a dialog.
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
                                         gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                                                          gtk_named_action_new("window.close")));
    gtk_widget_add_controller(dialog, keys);
    // Closing the prompt without a choice is a Block.
    g_signal_connect(window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                         static_cast<PagePermissions*>(self)->answer_prompt(PromptAnswer::block);
                         return TRUE;
                     }),
                     this);
    // Focus starts on Block: a key pressed in passing never grants anything.
    gtk_window_set_focus(window, block);
    gtk_window_present(window);
}

void PagePermissions::close_prompt() {
    if (!prompt_) return;
    GObjectRef<GtkWindow> prompt = std::move(prompt_);
    g_signal_handlers_disconnect_by_data(prompt.get(), this);
    gtk_window_destroy(prompt.get());
    prompted_ = 0;
}

void PagePermissions::answer_prompt(PromptAnswer answer) {
    close_prompt();
    settle(desk_.answer(answer));
    show_next_prompt();
}

}  // namespace vanto::shell::gtk
