#include "shell/gtk/resize_border.h"

namespace vanto::shell::gtk {
namespace {

// The width of the band, and how far a corner reaches along each side: about
// what the toolkit's own window frames give.
constexpr int kBorder = 6;
constexpr int kCorner = 16;

// One piece of the band. A corner is two pieces, one along each side it joins.
struct BorderPiece {
    GdkSurfaceEdge edge;
    GtkAlign across;  // where it sits from left to right
    GtkAlign down;    // where it sits from top to bottom
    int width;        // -1: the whole side between the corners
    int height;
};

constexpr BorderPiece kPieces[] = {
    {GDK_SURFACE_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kBorder},
    {GDK_SURFACE_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kBorder},
    {GDK_SURFACE_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, kBorder, -1},
    {GDK_SURFACE_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, kBorder, -1},
    {GDK_SURFACE_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, kCorner, kBorder},
    {GDK_SURFACE_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, kBorder, kCorner},
    {GDK_SURFACE_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, kCorner, kBorder},
    {GDK_SURFACE_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, kBorder, kCorner},
    {GDK_SURFACE_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, kCorner, kBorder},
    {GDK_SURFACE_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, kBorder, kCorner},
    {GDK_SURFACE_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, kCorner, kBorder},
    {GDK_SURFACE_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, kBorder, kCorner},
};

// The cursor names of CSS, which GTK loads from the cursor theme.
const char* cursor_name(GdkSurfaceEdge edge) {
    switch (edge) {
    case GDK_SURFACE_EDGE_NORTH: return "n-resize";
    case GDK_SURFACE_EDGE_SOUTH: return "s-resize";
    case GDK_SURFACE_EDGE_WEST: return "w-resize";
    case GDK_SURFACE_EDGE_EAST: return "e-resize";
    case GDK_SURFACE_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_SURFACE_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_SURFACE_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_SURFACE_EDGE_SOUTH_EAST: return "se-resize";
    }
    return "default";
}

constexpr const char* kEdgeKey = "vanto-resize-edge";

void on_pressed(GtkGestureClick* gesture, int, double, double, gpointer) {
    GtkWidget* piece = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
    GtkNative* native = gtk_widget_get_native(piece);
    GdkSurface* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
    GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(gesture));
    if (surface == nullptr || !GDK_IS_TOPLEVEL(surface) || event == nullptr) return;
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    // The event's position is the surface's own, which the window manager wants.
    double x = 0;
    double y = 0;
    gdk_event_get_position(event, &x, &y);
    const auto edge = static_cast<GdkSurfaceEdge>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(piece), kEdgeKey)) - 1);
    gdk_toplevel_begin_resize(GDK_TOPLEVEL(surface), edge, gtk_gesture_get_device(GTK_GESTURE(gesture)),
                              GDK_BUTTON_PRIMARY, x, y, gdk_event_get_time(event));
    // The window manager has the pointer now: the release never comes here.
    gtk_event_controller_reset(GTK_EVENT_CONTROLLER(gesture));
}

void show_for_state(GtkWindow* window, GtkWidget* overlay) {
    const bool resizable = !gtk_window_is_maximized(window) && !gtk_window_is_fullscreen(window);
    for (GtkWidget* child = gtk_widget_get_first_child(overlay); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (g_object_get_data(G_OBJECT(child), kEdgeKey) != nullptr) gtk_widget_set_visible(child, resizable);
    }
}

void on_state_changed(GObject* window, GParamSpec*, gpointer overlay) {
    show_for_state(GTK_WINDOW(window), GTK_WIDGET(overlay));
}

}  // namespace

void set_child_inside_resize_border(GtkWindow* window, GtkWidget* content) {
    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), content);
    for (const BorderPiece& piece : kPieces) {
        GtkWidget* band = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_set_halign(band, piece.across);
        gtk_widget_set_valign(band, piece.down);
        gtk_widget_set_size_request(band, piece.width, piece.height);
        // A side stops where its corners begin.
        if (piece.width < 0) {
            gtk_widget_set_margin_start(band, kCorner);
            gtk_widget_set_margin_end(band, kCorner);
        }
        if (piece.height < 0) {
            gtk_widget_set_margin_top(band, kCorner);
            gtk_widget_set_margin_bottom(band, kCorner);
        }
        gtk_widget_set_cursor_from_name(band, cursor_name(piece.edge));
        // Stored one up: the first edge is 0, which would read as no edge at all.
        g_object_set_data(G_OBJECT(band), kEdgeKey, GINT_TO_POINTER(piece.edge + 1));
        GtkGesture* press = gtk_gesture_click_new();
        gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), GDK_BUTTON_PRIMARY);
        g_signal_connect(press, "pressed", G_CALLBACK(&on_pressed), nullptr);
        gtk_widget_add_controller(band, GTK_EVENT_CONTROLLER(press));
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay), band);
    }
    gtk_window_set_child(window, overlay);
    show_for_state(window, overlay);
    // The overlay lives as long as the window: the handlers go with the window.
    g_signal_connect_object(window, "notify::maximized", G_CALLBACK(&on_state_changed), overlay, GConnectFlags(0));
    g_signal_connect_object(window, "notify::fullscreened", G_CALLBACK(&on_state_changed), overlay, GConnectFlags(0));
}

}  // namespace vanto::shell::gtk
