#include "shell/gtk/navigation_filter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "shell/gtk/glib_handles.h"

namespace vanto::shell::gtk {
namespace {

// WebKit's rule compiler accepts only a subset of regular expressions (no
// alternatives, for one); every shape of service host must compile.
TEST(NavigationFilter, CompilesForEveryShapeOfServiceHost) {
    GCharPtr store_dir(g_dir_make_tmp("vanto-rules-XXXXXX", nullptr));
    ASSERT_TRUE(store_dir);
    auto store = GObjectRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(store_dir.get()));
    for (const char* host : {"vanto.app", "localhost", "my-service.example.co.uk", "xn--bcher-kva.example",
                             "127.0.0.1", "[::1]", "[2001:db8::8a2e:370:7334]"}) {
        const NavigationScope scope{host, "/auth/google/start", std::string("https://") + host + ":8443"};
        std::optional<Result<FilterPtr>> outcome;
        compile_navigation_filter(store.get(), "top-level-main", scope,
                                  [&outcome](Result<FilterPtr> filter) { outcome.emplace(std::move(filter)); });
        const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
        while (!outcome && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
        ASSERT_TRUE(outcome.has_value()) << host;
        EXPECT_TRUE(outcome->ok()) << host << ": " << (outcome->ok() ? "" : outcome->error().message);
    }
    std::filesystem::remove_all(store_dir.get());
}

}  // namespace
}  // namespace vanto::shell::gtk
