#include "bridge/notification_relay.h"

#include "shell/contract/main_window.h"
#include "shell/contract/shell.h"

namespace vanto::bridge {

std::string note_click_script(std::int32_t id) {
    std::string script = "window.dispatchEvent(new CustomEvent('vanto:note-click', { detail: ";
    script += std::to_string(id);
    script += " }))";
    return script;
}

void note_clicked(const shell::AppHandle& app, const shell::ActivationReport& report) {
    if (report.action != "tap") return;
    const auto window = app.window(shell::kMainWindowLabel);
    if (!window) return;
    // Both are queued to the UI thread in this order, so the page sees the
    // click after the window has come forward.
    shell::bring_to_front(*window);
    // A notification the shell no longer knows (one shown by an earlier run)
    // names no page's: its id may be another notification's now.
    if (!report.data) return;
    (void)window->eval(note_click_script(report.data->id));
}

}  // namespace vanto::bridge
