#include "shell/gtk/navigation_filter.h"

#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "shell/gtk/glib_handles.h"
#include "web/base64url.h"
#include "web/sha256.h"

namespace vanto::shell::gtk {
namespace {

// Rule regular expressions are WebKit's content-blocker subset; every character
// that is an operator there stands for itself here.
std::string literal_pattern(std::string_view text) {
    std::string pattern;
    pattern.reserve(text.size() * 2);
    for (const char c : text) {
        if (std::string_view(".*+?()[]{}^$|\\").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// A JSON string literal of ASCII text without quotes or controls (the patterns
// above); backslashes are the only characters to escape.
std::string json_string(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') json += '\\';
        json += c;
    }
    return json + "\"";
}

std::string rule(std::string_view url_filter, std::string_view action) {
    std::string text = "{\"trigger\":{\"url-filter\":";
    text += json_string(url_filter);
    text += ",\"url-filter-is-case-sensitive\":true,\"resource-type\":[\"document\"],"
            "\"load-context\":[\"top-frame\"]},\"action\":{\"type\":\"";
    text += action;
    text += "\"}}";
    return text;
}

// One preparation in flight: the store, the list's name and source, and where
// the filter goes.
struct Preparation {
    GObjectRef<WebKitUserContentFilterStore> store;
    std::string stem;
    std::string identifier;
    std::string rules;
    std::function<void(Result<FilterPtr>)> done;
};

// Removes the lists that earlier rule sources left under the window's stem: they
// are never loaded again.
void remove_stale_lists(const Preparation& preparation) {
    struct Sweep {
        GObjectRef<WebKitUserContentFilterStore> store;
        std::string stem;
        std::string keep;
    };
    webkit_user_content_filter_store_fetch_identifiers(
        preparation.store.get(), nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Sweep> sweep(static_cast<Sweep*>(data));
            auto* store = WEBKIT_USER_CONTENT_FILTER_STORE(object);
            gchar** identifiers = webkit_user_content_filter_store_fetch_identifiers_finish(store, result);
            if (identifiers == nullptr) return;
            for (gchar** name = identifiers; *name != nullptr; ++name) {
                const std::string_view identifier(*name);
                if (!identifier.starts_with(sweep->stem) || identifier == sweep->keep) continue;
                webkit_user_content_filter_store_remove(
                    store, *name, nullptr,
                    [](GObject* source, GAsyncResult* removal, gpointer) {
                        // Nothing to do if it fails: the list is never loaded again.
                        GError* raw_error = nullptr;
                        webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source),
                                                                       removal, &raw_error);
                        const GErrorPtr error(raw_error);
                    },
                    nullptr);
            }
            g_strfreev(identifiers);
        },
        new Sweep{GObjectRef<WebKitUserContentFilterStore>::retain(preparation.store.get()), preparation.stem,
                  preparation.identifier});
}

void compile_and_store(std::unique_ptr<Preparation> preparation) {
    const GBytesPtr source(g_bytes_new(preparation->rules.data(), preparation->rules.size()));
    Preparation* pending = preparation.release();
    webkit_user_content_filter_store_save(
        pending->store.get(), pending->identifier.c_str(), source.get(), nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Preparation> compiled(static_cast<Preparation*>(data));
            GError* raw_error = nullptr;
            FilterPtr filter(webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(object),
                                                                          result, &raw_error));
            const GErrorPtr error(raw_error);
            if (!filter) {
                compiled->done(make_error("the navigation rule list does not compile: " +
                                          describe(error, "unknown error")));
                return;
            }
            compiled->done(std::move(filter));
            remove_stale_lists(*compiled);
        },
        pending);
}

}  // namespace

std::string navigation_filter_rules(const NavigationScope& scope) {
    // Scheme, host and path come from the engine's own serialisation of the
    // URL: lower-case scheme and host, user information percent-encoded so that
    // it holds no "/" or "@", the path as sent.
    // Built by appending: GCC 12 at -O3 misreads `"literal" + std::string&&`
    // as an overlapping copy (-Wrestrict).
    std::string service = "^https://([^/@]*@)?";
    service += literal_pattern(scope.https_host);
    service += "(:[0-9]+)?";
    std::string rules = "[";
    rules += rule(".*", "block");
    const auto add = [&rules](std::string_view url_filter, std::string_view action) {
        rules += ',';
        rules += rule(url_filter, action);
    };
    add(service + "/", "ignore-previous-rules");
    if (!scope.https_excluded_path.empty()) {
        const std::string excluded = service + literal_pattern(scope.https_excluded_path);
        add(excluded + "$", "block");
        add(excluded + "[?#]", "block");
    }
    if (!scope.blob_origin.empty()) {
        std::string prefix = "^blob:";
        prefix += literal_pattern(scope.blob_origin);
        prefix += '/';
        add(prefix, "ignore-previous-rules");
    }
    rules += ']';
    return rules;
}

std::string navigation_filter_identifier(std::string_view stem, std::string_view rules) {
    const web::Sha256Digest digest = web::sha256(rules);
    std::string identifier(stem);
    web::append_base64url(identifier, std::span(digest).first(12));
    return identifier;
}

void prepare_navigation_filter(WebKitUserContentFilterStore* store, const std::string& stem,
                               const NavigationScope& scope, std::function<void(Result<FilterPtr>)> done) {
    auto preparation = std::make_unique<Preparation>();
    preparation->store = GObjectRef<WebKitUserContentFilterStore>::retain(store);
    preparation->stem = stem;
    preparation->rules = navigation_filter_rules(scope);
    preparation->identifier = navigation_filter_identifier(stem, preparation->rules);
    preparation->done = std::move(done);
    Preparation* pending = preparation.release();
    webkit_user_content_filter_store_load(
        store, pending->identifier.c_str(), nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Preparation> loading(static_cast<Preparation*>(data));
            GError* raw_error = nullptr;
            FilterPtr filter(webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(object),
                                                                          result, &raw_error));
            const GErrorPtr error(raw_error);
            if (filter) {
                loading->done(std::move(filter));
                return;
            }
            // Not stored yet, or stored by an engine version that reads it no more.
            compile_and_store(std::move(loading));
        },
        pending);
}

}  // namespace vanto::shell::gtk
