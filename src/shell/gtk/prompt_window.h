#pragma once

// A question of the shell's own, modal to a window: its text is the title
// too, so that the window list and assistive technology name it; focus starts
// on the refusing button, so that a key pressed in passing grants nothing;
// Escape or closing the window refuses.

#include <gtk/gtk.h>

#include <functional>

#include "shell/gtk/glib_handles.h"
#include "shell/session/engine.h"

namespace vanto::shell::gtk {

class PromptWindow {
public:
    // Shows `prompt` over `parent` (may be null); `answered` is called once,
    // with the user's choice, unless the prompt is closed first.
    PromptWindow(GtkWindow* parent, const Prompt& prompt, std::function<void(bool accepted)> answered);
    // Closes it without an answer.
    ~PromptWindow();
    PromptWindow(const PromptWindow&) = delete;
    PromptWindow& operator=(const PromptWindow&) = delete;

private:
    void answer(bool accepted);

    GObjectRef<GtkWindow> window_;
    std::function<void(bool accepted)> answered_;
};

}  // namespace vanto::shell::gtk
