/*
 * Runs navigation filters through a real WebKit content filter store to check that the rules
 * compile and that the store holds one list for the current source. WebKit answers asynchronously,
 * so prepare and stored_identifiers start a request and then turn the default main context in
 * run_until until their callback has filled an optional. That makes each test read as a plain
 * sequence of steps, with the folder on disk as the state carried from one step to the next.
 */
#include "shell/gtk/navigation_filter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "shell/gtk/glib_handles.h"

namespace vanto::shell::gtk {
namespace {

// GoogleTest builds a new fixture for each test, so each one starts with an empty store in a
// folder of its own.
class NavigationFilterStore : public ::testing::Test {
protected:
    void SetUp() override {
        GCharPtr dir(g_dir_make_tmp("vanto-rules-XXXXXX", nullptr));
        ASSERT_TRUE(dir);
        dir_ = dir.get();
        store_ = GObjectRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(dir_.c_str()));
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    Result<FilterPtr> prepare(const NavigationScope& scope) {
        // Stays empty until the callback runs, which keeps "no answer yet" apart from an answer
        // that is an error.
        std::optional<Result<FilterPtr>> outcome;
        prepare_navigation_filter(store_.get(), "top-level-main-", scope,
                                  [&outcome](Result<FilterPtr> filter) { outcome.emplace(std::move(filter)); });
        run_until([&outcome] { return outcome.has_value(); });
        if (!outcome) return make_error("the store never answered");
        return std::move(*outcome);
    }

    std::set<std::string> stored_identifiers() {
        std::optional<std::set<std::string>> names;
        webkit_user_content_filter_store_fetch_identifiers(
            store_.get(), nullptr,
            [](GObject* store, GAsyncResult* result, gpointer data) {
                auto& out = *static_cast<std::optional<std::set<std::string>>*>(data);
                // Filled before the finish call, so a fetch that fails and returns null still
                // counts as answered, with an empty set.
                out.emplace();
                gchar** identifiers =
                    webkit_user_content_filter_store_fetch_identifiers_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result);
                for (gchar** name = identifiers; name != nullptr && *name != nullptr; ++name) out->insert(*name);
                g_strfreev(identifiers);
            },
            &names);
        run_until([&names] { return names.has_value(); });
        return names.value_or(std::set<std::string>{});
    }

    template <typename Done>
    static void run_until(Done done) {
        // The clock counts microseconds. The iteration below does not block, so the deadline is
        // checked even when no event arrives.
        const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
        while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
    }

    std::string dir_;
    GObjectRef<WebKitUserContentFilterStore> store_;
};

// WebKit's rule compiler accepts only a subset of regular expressions (no
// alternatives, for one); every shape of service host must compile.
TEST_F(NavigationFilterStore, CompilesForEveryShapeOfServiceHost) {
    for (const char* host : {"vanto.app", "localhost", "my-service.example.co.uk", "xn--bcher-kva.example",
                             "127.0.0.1", "[::1]", "[2001:db8::8a2e:370:7334]"}) {
        const NavigationScope scope{host, "/auth/google/start", std::string("https://") + host + ":8443"};
        auto filter = prepare(scope);
        EXPECT_TRUE(filter.ok()) << host << ": " << (filter.ok() ? "" : filter.error().message);
    }
}

// A start finds the list an earlier start compiled, and only that source's;
// a changed source replaces the stored list, and a stored list the engine
// cannot read is compiled again.
TEST_F(NavigationFilterStore, StoresOneListForTheCurrentSource) {
    const NavigationScope first{"vanto.app", "/auth/google/start", "https://vanto.app"};
    const NavigationScope changed{"vanto.app", "/auth/google/begin", "https://vanto.app"};
    const std::string first_id = navigation_filter_identifier("top-level-main-", navigation_filter_rules(first));
    const std::string changed_id = navigation_filter_identifier("top-level-main-", navigation_filter_rules(changed));
    // The scopes differ only in their start path. Equal identifiers would make the replacement
    // checks below meaningless.
    ASSERT_NE(first_id, changed_id);

    ASSERT_TRUE(prepare(first).ok());
    EXPECT_EQ(stored_identifiers(), std::set<std::string>{first_id});
    ASSERT_TRUE(prepare(first).ok());
    EXPECT_EQ(stored_identifiers(), std::set<std::string>{first_id});

    ASSERT_TRUE(prepare(changed).ok());
    // Polled, not checked once, because the old list may still be there when prepare answers.
    run_until([&] { return stored_identifiers() == std::set<std::string>{changed_id}; });
    EXPECT_EQ(stored_identifiers(), std::set<std::string>{changed_id});

    // The engine's own file for the list, overwritten with bytes it cannot read.
    const std::filesystem::path file = std::filesystem::path(dir_) / ("ContentRuleList-" + changed_id);
    // Guards the file name assumed above: with a wrong one, the write below would create a stray
    // file and the stored list would stay readable.
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ofstream(file, std::ios::trunc) << "not a compiled rule list";
    auto again = prepare(changed);
    EXPECT_TRUE(again.ok()) << (again.ok() ? "" : again.error().message);
    EXPECT_EQ(stored_identifiers(), std::set<std::string>{changed_id});
}

}  // namespace
}  // namespace vanto::shell::gtk
