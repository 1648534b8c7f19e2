/*
 * Describes the main window, has the platform build it on the first page, then connects the
 * notification and link services to it. The window is built before any listener is added, so an
 * early report finds something to act on. Handlers capture the handle by value because they run
 * after set_up's locals are gone.
 */
#include "app/set_up.h"

#include "app/open_link.h"
#include "bridge/notification_relay.h"
#include "bridge/frame_dialogs_script.h"
#include "bridge/page_script.h"
#include "config/app_settings.h"
#include "shell/contract/main_window.h"
#include "shell/rules/window_state.h"
#include "signin/navigation_policy.h"
#include "signin/sign_in_completion.h"

#include "embedded/desktop_api_js.h"

namespace vanto::app {

shell::WindowProperties main_window_properties(const shell::AppHandle& app, web::Url initial_url) {
    const config::AppSettings& settings = app.settings();
    shell::WindowProperties properties;
    properties.label = std::string(shell::kMainWindowLabel);
    properties.url = std::move(initial_url);
    properties.title = settings.product_name;
    properties.page_script = bridge::prepare_page_script(embedded::desktop_api_js_text(),
                                                         app.platform().os_name(), settings.version);
    properties.frame_script = bridge::frame_dialogs_script(settings.service_origin);
    properties.inner_size = shell::kDefaultWindowSize;
    properties.min_inner_size = shell::kMinimumWindowSize;
    // Each hook holds its own copy of the handle and nothing else.
    properties.on_navigation = [app](const web::Url& url) { return signin::decide_navigation(app, url); };
    properties.navigation_scope = signin::navigation_scope(settings.service_host, settings.service_origin);
    properties.on_new_window = [app](const web::Url& url, shell::NewWindowFeatures features) {
        return signin::decide_new_window(app, url, std::move(features));
    };
    // With no system frame, the page has to offer its own controls; the permission table grants it
    // the minimize, maximize, close and dragging commands.
    properties.decorations = false;
    properties.keeps_state = true;
    return properties;
}

Result<void> set_up(const shell::AppHandle& app) {
    const std::string initial_text = first_page_url(app);
    // The text may include the path, query and fragment of a launch link, so it is parsed again as
    // a whole.
    auto initial_url = web::parse_url(initial_text);
    if (!initial_url) app.fatal("the application page " + initial_text + " is not a URL");

    auto window = app.platform().build_window(main_window_properties(app, std::move(initial_url).value()));
    if (!window) return window.error();

    // The listener is called on the notification service's own thread, not the one running set_up.
    app.notifications().add_activation_listener(
        [app](const shell::ActivationReport& report) { bridge::note_clicked(app, report); });

    // A failure here returns before the two link listeners are added; the window already exists by
    // then.
    auto registered = app.link_scheme().register_schemes();
    if (!registered) return registered;

    (void)app.link_scheme().add_opened_link_listener(
        [app](const std::vector<web::Url>& urls) { signin::complete_sign_in(app, urls); });
    (void)app.link_scheme().add_opened_link_listener(
        [app](const std::vector<web::Url>& urls) { open_links(app, urls); });
    return success();
}

}  // namespace vanto::app
