#pragma once

// Large texts on the clipboard, served by the shell. GTK 4.8 hands a text
// (a GValue string, as the engine puts its copies on the clipboard) to
// another program through a charset converter it drops on the main thread
// while the X11 incremental transfer (ICCCM's INCR, for more than one X
// request holds) is still under way: the drop waits, on the main thread, for
// the transfer that only the main thread can move on, and the window stops for
// good. GTK's own byte contents write to the selection stream directly and let
// GTK close it without waiting, so a text above a bound the engine or the page
// puts on the clipboard (or the primary selection) is put back there as bytes
// of each text type the string would have been offered as, beside the engine's
// other formats.

#include <gtk/gtk.h>

#include <cstddef>

namespace vanto::shell::gtk {

// Far below the smallest X request limit (256 KiB): any text that could need
// an incremental transfer is served by the shell.
inline constexpr std::size_t kShellServedClipboardText = 64 * 1024;

// Watches the clipboard and the primary selection of `widget`'s display for as
// long as `widget` lives.
void serve_large_clipboard_texts(GtkWidget* widget);

}  // namespace vanto::shell::gtk
