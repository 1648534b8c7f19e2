#include "shell/gtk/clipboard_text.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/glib_handles.h"

namespace vanto::shell::gtk {
namespace {

struct FormatsUnref {
    void operator()(GdkContentFormats* formats) const noexcept { gdk_content_formats_unref(formats); }
};
using FormatsPtr = std::unique_ptr<GdkContentFormats, FormatsUnref>;

// A string value, unset when it goes.
struct StringValue {
    StringValue() { g_value_init(&value, G_TYPE_STRING); }
    StringValue(const StringValue&) = delete;
    StringValue& operator=(const StringValue&) = delete;
    ~StringValue() { g_value_unset(&value); }
    GValue value = G_VALUE_INIT;
};

// Marks the contents the shell put there itself, so that it does not take them over again.
constexpr const char* kServedKey = "vanto-served-text";

// The text in the encoding `mime_type` names, as GTK's string serializer would
// write it ("text/plain" alone is ASCII there, with '?' for what it cannot say);
// nothing for a type that is not text.
GBytesPtr text_as(const char* mime_type, const char* text, std::size_t length) {
    std::string_view type(mime_type);
    constexpr std::string_view kCharset = "text/plain;charset=";
    std::string charset;
    if (type == "text/plain") {
        charset = "ASCII";
    } else if (type.substr(0, kCharset.size()) == kCharset) {
        charset = std::string(type.substr(kCharset.size()));
    } else {
        return nullptr;
    }
    if (g_ascii_strcasecmp(charset.c_str(), "utf-8") == 0) return GBytesPtr(g_bytes_new(text, length));
    gsize written = 0;
    gchar* converted = g_convert_with_fallback(text, static_cast<gssize>(length), charset.c_str(), "UTF-8", "?",
                                               nullptr, &written, nullptr);
    if (converted == nullptr) return nullptr;
    return GBytesPtr(g_bytes_new_take(converted, written));
}

void take_over_large_text(GdkClipboard* clipboard, gpointer) {
    GdkContentProvider* content = gdk_clipboard_get_content(clipboard);
    if (content == nullptr || g_object_get_data(G_OBJECT(content), kServedKey) != nullptr) return;
    StringValue value;
    if (!gdk_content_provider_get_value(content, &value.value, nullptr)) return;
    const char* text = g_value_get_string(&value.value);
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length < kShellServedClipboardText) return;
    // Every text type GTK would serve the string as, so that none of them goes through its serializer.
    const FormatsPtr string_formats(
        gdk_content_formats_union_serialize_mime_types(gdk_content_formats_new_for_gtype(G_TYPE_STRING)));
    gsize mime_count = 0;
    const char* const* mime_types = gdk_content_formats_get_mime_types(string_formats.get(), &mime_count);
    std::vector<GdkContentProvider*> providers;
    for (gsize i = 0; i < mime_count; ++i) {
        const GBytesPtr bytes = text_as(mime_types[i], text, length);
        if (bytes) providers.push_back(gdk_content_provider_new_for_bytes(mime_types[i], bytes.get()));
    }
    // The engine's own contents after them, for its other formats (the page's markup, a link's address as a URI).
    providers.push_back(GDK_CONTENT_PROVIDER(g_object_ref(content)));
    // The union takes the references it is given.
    const auto served = GObjectRef<GdkContentProvider>::adopt(
        gdk_content_provider_new_union(providers.data(), providers.size()));
    g_object_set_data(G_OBJECT(served.get()), kServedKey, GINT_TO_POINTER(1));
    gdk_clipboard_set_content(clipboard, served.get());
}

}  // namespace

void serve_large_clipboard_texts(GtkWidget* widget) {
    for (GdkClipboard* clipboard : {gtk_widget_get_clipboard(widget), gtk_widget_get_primary_clipboard(widget)}) {
        g_signal_connect_object(clipboard, "changed", G_CALLBACK(&take_over_large_text), widget, GConnectFlags(0));
    }
}

}  // namespace vanto::shell::gtk
