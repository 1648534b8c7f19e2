/*
 * Turns the PNG resource built into the program into straight-alpha RGBA bytes, and separately
 * registers its folder with GTK's icon theme. Both paths fetch the resource through the same
 * lookup and report a missing one by an empty or false result.
 */
#include "shell/gtk/window_icon.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

#include "shell/gtk/glib_handles.h"

namespace vanto::shell::gtk {
namespace {

constexpr const char* kIconResourceFolder = "/org/vanto/shell/icons";
constexpr const char* kIconResource = "/org/vanto/shell/icons/128x128/apps/vanto.png";

GBytesPtr icon_bytes() {
    return GBytesPtr(g_resources_lookup_data(kIconResource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
}

}  // namespace

std::optional<config::WindowIcon> decode_window_icon() {
    GBytesPtr png = icon_bytes();
    if (!png) return std::nullopt;
    auto texture = GObjectRef<GdkTexture>::adopt(gdk_texture_new_from_bytes(png.get(), nullptr));
    if (!texture) return std::nullopt;
    config::WindowIcon icon;
    icon.width = static_cast<std::uint32_t>(gdk_texture_get_width(texture.get()));
    icon.height = static_cast<std::uint32_t>(gdk_texture_get_height(texture.get()));
    const std::size_t pixels = static_cast<std::size_t>(icon.width) * icon.height;
    // GTK 4.8 downloads in cairo's ARGB32: native-endian 32-bit words, alpha premultiplied.
    std::vector<std::uint32_t> argb(pixels);
    // The stride is exactly four bytes per pixel, so rows follow each other without padding and
    // one index can walk the whole image.
    gdk_texture_download(texture.get(), reinterpret_cast<guchar*>(argb.data()), static_cast<gsize>(icon.width) * 4);
    icon.rgba.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint32_t word = argb[i];
        const std::uint32_t alpha = word >> 24;
        // Undoes premultiplication, with alpha / 2 added to round to nearest. With alpha 128 and a
        // stored 64: (64 * 255 + 64) / 128 = 128. Alpha 0 is answered first, as it would divide by
        // zero.
        const auto straight = [alpha](std::uint32_t premultiplied) {
            return static_cast<std::uint8_t>(alpha == 0 ? 0 : (premultiplied * 255 + alpha / 2) / alpha);
        };
        icon.rgba[i * 4 + 0] = straight((word >> 16) & 0xff);
        icon.rgba[i * 4 + 1] = straight((word >> 8) & 0xff);
        icon.rgba[i * 4 + 2] = straight(word & 0xff);
        icon.rgba[i * 4 + 3] = static_cast<std::uint8_t>(alpha);
    }
    return icon;
}

bool install_window_icon(const char* icon_name) {
    // Checked first, so that neither the theme nor the default icon name changes when there is no
    // icon.
    if (!icon_bytes()) return false;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return false;
    // The folder holds the icon the way the hicolor theme lays icons out, so the theme finds it by name.
    gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(display), kIconResourceFolder);
    gtk_window_set_default_icon_name(icon_name);
    return true;
}

}  // namespace vanto::shell::gtk
