#pragma once

// The web engine every window of the shell shares: one web context with the
// shell's two URL schemes and one persistent network session, so that cookies
// and storage survive a restart.

#include <webkit/webkit.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "shell/gtk/asset_scheme.h"
#include "shell/gtk/badge.h"
#include "shell/gtk/bridge_transport.h"
#include "shell/gtk/downloads.h"
#include "shell/gtk/glib_handles.h"
#include "shell/gtk/permissions.h"
#include "shell/contract/platform.h"
#include "shell/session/service_identity.h"
#include "web/result.h"

namespace vanto::shell::gtk {

class WebEngine {
public:
    static constexpr const char* kIconName = "vanto";

    // `settings` outlives the engine (it lives as long as the process).
    static Result<std::unique_ptr<WebEngine>> create(const config::AppSettings& settings, CommandHandler commands);

    // What the service is, to every window's page session.
    const ServiceIdentity& service() const noexcept { return service_; }
    WebKitWebContext* context() const noexcept { return context_.get(); }
    WebKitNetworkSession* session() const noexcept { return session_.get(); }
    // Where the windows' compiled content rule lists are kept.
    WebKitUserContentFilterStore* filter_store() const noexcept { return filter_store_.get(); }

    // Loading the dictionaries takes the UI thread for tens of milliseconds
    // (hunspell parses the whole word list), so it waits until the first page
    // has loaded instead of holding up the engine's processes at start.
    // Later calls do nothing.
    void start_spell_checking();

    // See IpcScheme::finish_calls.
    void finish_calls(std::chrono::milliseconds limit) { ipc_.finish_calls(limit); }

    // Where the web views' downloads go.
    DownloadSaver& downloads() noexcept { return downloads_; }

    // What the pages may use (camera, microphone, location, ...), and the dock's unread badge.
    PagePermissions& permissions() noexcept { return permissions_; }
    LauncherBadge& badge() noexcept { return badge_; }
    // The shell's own small file of things it keeps between runs, in its data folder.
    const std::filesystem::path& state_file() const noexcept { return state_file_; }

    // Whether the window icon was installed in the icon theme under kIconName.
    bool has_window_icon() const noexcept { return has_window_icon_; }
    void set_has_window_icon(bool installed) noexcept { has_window_icon_ = installed; }

private:
    WebEngine(const config::AppSettings& settings, ServiceIdentity service, CommandHandler commands);

    const ServiceIdentity service_;
    AssetScheme assets_;
    IpcScheme ipc_;
    DownloadSaver downloads_;
    PagePermissions permissions_;
    LauncherBadge badge_;
    GObjectRef<WebKitWebContext> context_;
    GObjectRef<WebKitNetworkSession> session_;
    GObjectRef<WebKitUserContentFilterStore> filter_store_;
    std::filesystem::path state_file_;
    bool has_window_icon_ = false;
    bool spell_checking_started_ = false;
};

}  // namespace vanto::shell::gtk
