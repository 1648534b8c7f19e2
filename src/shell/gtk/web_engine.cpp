/*
 * Builds the WebKit objects the shell's windows share and ties them to the helpers for schemes,
 * downloads, permissions and the badge. create() checks the service origin, constructs the engine,
 * then fills in context, session and filter store in turn, returning an error at the first step
 * that fails. The constructor leaves those three empty, so an engine is usable once create() has
 * handed it out. Spell checking is not part of create(); start_spell_checking() switches it on
 * later, on the same context.
 */
#include "shell/gtk/web_engine.h"

#include <filesystem>
#include <string>
#include <vector>

#include "config/app_settings.h"
#include "shell/rules/state_file.h"
#include "shell/gtk/trusted_certificate.h"

namespace vanto::shell::gtk {
namespace {

// Joins the two names and creates nothing on disk: base "/home/u/.cache" and identifier "app" give
// "/home/u/.cache/app".
std::string user_folder(const char* base, const std::string& identifier) {
    GCharPtr path(g_build_filename(base, identifier.c_str(), nullptr));
    return path ? std::string(path.get()) : std::string();
}

// The user's languages (the locale's, most preferred first) as the spell
// checker names them: "en_US" from "en_US.UTF-8"; "C" and "POSIX" are none.
// The checker skips those with no installed dictionary.
std::vector<std::string> spelling_languages() {
    std::vector<std::string> languages;
    for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
        std::string language(*name);
        // GLib lists a locale together with its shorter variants, so dropping names with a codeset
        // or modifier still leaves the plain ones: "en_US.UTF-8" is skipped, "en_US" and "en"
        // stay.
        if (language.find_first_of(".@") != std::string::npos) continue;
        if (language == "C" || language == "POSIX") continue;
        languages.push_back(language);
    }
    return languages;
}

void set_up_spell_checking(WebKitWebContext* context) {
    const std::vector<std::string> languages = spelling_languages();
    // Under the plain C locale nothing is left, and the context is not touched.
    if (languages.empty()) return;
    std::vector<const char*> names;
    // These pointers borrow from `languages`, which has to stay alive and unchanged until WebKit
    // has been given the list; the closing null marks the list's end.
    for (const std::string& language : languages) names.push_back(language.c_str());
    names.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(context, names.data());
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace

void WebEngine::start_spell_checking() {
    if (spell_checking_started_) return;
    // Set whether or not a language is found, so the locale is looked at once per engine.
    spell_checking_started_ = true;
    set_up_spell_checking(context_.get());
}

// Members are initialised in the order the class declares them: service_ has to stay ahead of
// assets_, which is built from it.
WebEngine::WebEngine(const config::AppSettings& settings, ServiceIdentity service, CommandHandler commands)
    : service_(std::move(service)),
      assets_(settings.assets, service_),
      ipc_(std::move(commands)),
      downloads_(),
      permissions_(settings.product_name, settings.service_origin,
                   std::filesystem::path(user_folder(g_get_user_data_dir(), settings.identifier)) /
                       std::string(kStateFileName)),
      badge_(settings.identifier) {
    // The hook keeps a plain `this`, so the engine must stay at one address; create() puts it on
    // the heap and passes on just the pointer.
    ipc_.on_requester_intent([this](WebKitWebView* view, std::string_view origin, std::string_view body) {
        return permissions_.note_intent(view, origin, body);
    });
}

Result<std::unique_ptr<WebEngine>> WebEngine::create(const config::AppSettings& settings, CommandHandler commands) {
    auto service = ServiceIdentity::of_origin(settings.service_origin);
    if (!service) return make_error("the service origin " + settings.service_origin + " is no https origin");
    // The constructor is private, which std::make_unique could not call.
    std::unique_ptr<WebEngine> engine(new WebEngine(settings, std::move(*service), std::move(commands)));

    engine->context_ = GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new());
    if (!engine->context_) return make_error("the web context could not be created");
    WebKitWebContext* context = engine->context_.get();
    // The engine lives as long as the process, so the schemes may point at it.
    webkit_web_context_register_uri_scheme(
        context, std::string(config::kAssetScheme).c_str(),
        [](WebKitURISchemeRequest* request, gpointer assets) { static_cast<AssetScheme*>(assets)->handle(request); },
        &engine->assets_, nullptr);
    webkit_web_context_register_uri_scheme(
        context, std::string(kIpcScheme).c_str(),
        [](WebKitURISchemeRequest* request, gpointer ipc) { static_cast<IpcScheme*>(ipc)->handle(request); },
        &engine->ipc_, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure, so that https pages may reach them; CORS-enabled, so that page
    // script may fetch them and the engine marks each request with its origin.
    for (const std::string_view scheme : {config::kAssetScheme, kIpcScheme}) {
        // WebKit takes null-terminated strings, which a string_view does not promise, hence the
        // copy.
        const std::string name(scheme);
        webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
    }

    const std::string data = user_folder(g_get_user_data_dir(), settings.identifier);
    const std::string cache = user_folder(g_get_user_cache_dir(), settings.identifier);
    // The same path the constructor gave to permissions_; the two have to change together.
    engine->state_file_ = std::filesystem::path(data) / std::string(kStateFileName);
    engine->session_ = GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new(data.c_str(), cache.c_str()));
    if (!engine->session_) return make_error("the network session could not be created");
    // Has to follow the session's creation, and comes before any window can start a download in
    // it.
    engine->downloads_.watch(engine->session_.get());
    const GCharPtr filters(g_build_filename(cache.c_str(), "content-rules", nullptr));
    engine->filter_store_ =
        GObjectRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(filters.get()));
    if (!engine->filter_store_) return make_error("the content rule store could not be created");
    // A failure even here destroys the engine on return, so no caller gets one without its
    // certificate set up.
    auto trusted = trust_compiled_in_certificate(engine->session_.get(), settings.service_host);
    if (!trusted) return trusted.error();
    return engine;
}

}  // namespace vanto::shell::gtk
