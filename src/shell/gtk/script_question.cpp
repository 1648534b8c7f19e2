/*
 * Evaluates a script in a web view and reports its value as JSON text, or nullopt when it fails or
 * takes too long. ask_view arms a timer and starts the evaluation, and each holds its own
 * heap-allocated shared pointer to one FirstAnswer, so the later callback still finds it alive.
 */
#include "shell/gtk/script_question.h"

#include <optional>
#include <string>
#include <utility>

namespace vanto::shell::gtk {
namespace {

// The engine's completion and the end of the patience each hold the one answer.
using SharedAnswer = std::shared_ptr<FirstAnswer>;

void on_script_finished(GObject* view, GAsyncResult* result, gpointer data) {
    // Takes back the pointer ask_view allocated, so every return frees it.
    const std::unique_ptr<SharedAnswer> answer(static_cast<SharedAnswer*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value == nullptr) {
        g_clear_error(&error);
        (void)(*answer)->report(std::nullopt);
        return;
    }
    // Null for a value JSON cannot hold (undefined, a function).
    char* json = jsc_value_to_json(value, 0);
    g_object_unref(value);
    std::optional<std::string> text;
    if (json != nullptr) text.emplace(json);
    g_free(json);
    (void)(*answer)->report(std::move(text));
}

gboolean on_patience_over(gpointer data) {
    (void)(*static_cast<SharedAnswer*>(data))->report(std::nullopt);
    return G_SOURCE_REMOVE;
}

// GLib calls this when it destroys the timeout source, so on_patience_over must not delete the
// pointer itself.
void drop_answer(gpointer data) { delete static_cast<SharedAnswer*>(data); }

}  // namespace

void ask_view(WebKitWebView* view, std::string_view script, std::chrono::milliseconds patience,
              std::shared_ptr<FirstAnswer> answer) {
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(patience.count()), &on_patience_over,
                       new SharedAnswer(answer), &drop_answer);
    // Moves the argument, so this has to follow the timer's copy.
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, &on_script_finished, new SharedAnswer(std::move(answer)));
}

}  // namespace vanto::shell::gtk
