#include "shell/gtk/navigation_filter.h"

#include <string_view>
#include <utility>

#include "shell/gtk/glib_handles.h"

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

struct PendingCompile {
    std::function<void(Result<FilterPtr>)> done;
};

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

void compile_navigation_filter(WebKitUserContentFilterStore* store, const std::string& identifier,
                               const NavigationScope& scope, std::function<void(Result<FilterPtr>)> done) {
    const std::string rules = navigation_filter_rules(scope);
    const GBytesPtr source(g_bytes_new(rules.data(), rules.size()));
    auto* pending = new PendingCompile{std::move(done)};
    webkit_user_content_filter_store_save(
        store, identifier.c_str(), source.get(), nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<PendingCompile> compile(static_cast<PendingCompile*>(data));
            GError* raw_error = nullptr;
            FilterPtr filter(webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(object),
                                                                          result, &raw_error));
            const GErrorPtr error(raw_error);
            if (!filter) {
                compile->done(make_error("the navigation rule list does not compile: " +
                                         describe(error, "unknown error")));
                return;
            }
            compile->done(std::move(filter));
        },
        pending);
}

}  // namespace vanto::shell::gtk
