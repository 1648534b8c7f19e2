#pragma once

// The window's find bar (Ctrl+F): a text field, the number of matches,
// next and previous, and close. Enter finds the next match, Shift+Enter the
// previous one, Escape closes the bar and gives the page its focus back.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "shell/gtk/glib_handles.h"

namespace vanto::shell::gtk {

class FindBar {
public:
    // The bar searches `view`; it lives as long as the widget it makes. The
    // window lets it go before the view.
    explicit FindBar(WebKitWebView* view);
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;
    ~FindBar();

    GtkWidget* widget() const { return bar_; }
    void open();
    void close();

private:
    void search();
    void step(bool forward);
    void show_count(guint matches);

    WebKitWebView* view_;
    // Our own hold on the view's finder, so that the bar can always let go of
    // its handlers there, whatever is left of the view.
    GObjectRef<WebKitFindController> finder_;
    GtkWidget* bar_;
    GtkWidget* entry_;
    GtkWidget* count_;
};

}  // namespace vanto::shell::gtk
