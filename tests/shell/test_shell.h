#pragma once

// A whole shell on the in-memory platform, started the way the process entry
// starts it, with the event loop's set-up step run and control back in the test.

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "support/in_memory_platform.h"
#include "shell/contract/shell.h"
#include "signin/login.h"
#include "web/url.h"

namespace vanto::testing {

inline const std::string kServiceOrigin = VANTO_SERVICE_ORIGIN;

inline std::string service_host() {
    auto origin = web::parse_url(kServiceOrigin);
    return origin ? std::string(origin->host()) : std::string();
}

class TestShell {
public:
    shell::InMemoryPlatform platform;

    TestShell() = default;
    explicit TestShell(shell::Launch launch) : platform(std::move(launch)) {}

    // Start-up and the set-up step; failures are fatal as in the real shell.
    void start() {
        start_without_set_up();
        core_->on_event_loop_ready();
    }
    void start_without_set_up() { core_ = app::start_up(platform); }

    shell::AppHandle app() const { return core_->handle(); }
    signin::Login& login() const { return app().state<signin::Login>(); }
    std::shared_ptr<shell::InMemoryWindow> main_window() const { return platform.built_window("main"); }

    // The requests made of the main window since `mark()`.
    void mark() { seen_ = main_window()->requests().size(); }
    std::vector<shell::WindowRequest> requests_since_mark() const {
        auto all = main_window()->requests();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, all.size())), all.end()};
    }

    // A page of the service in the main window.
    static shell::CallerContext service_page(std::string_view path = "/app") {
        return shell::CallerContext{"main", "main", false, kServiceOrigin + std::string(path)};
    }

private:
    std::unique_ptr<shell::ShellCore> core_;
    std::size_t seen_ = 0;
};

inline std::vector<shell::WindowRequest> front_requests() {
    using shell::WindowRequestKind;
    return {{WindowRequestKind::unminimize, ""}, {WindowRequestKind::show, ""}, {WindowRequestKind::set_focus, ""}};
}

// The script a completed sign-in runs in the window, written out: it posts the
// code and the verifier from a page of the service, and sends any other page
// to the service's failure page. `next_literal` is a JavaScript literal.
inline std::string expected_exchange_script(std::string_view code, std::string_view verifier,
                                            std::string_view next_literal) {
    const std::string failed = "location.assign(\"" + kServiceOrigin + "/login?error=desktop\")";
    return "if (location.origin !== \"" + kServiceOrigin + "\") " + failed + ";\nelse " +
           "fetch('/auth/desktop/exchange', { method: 'POST', credentials: 'same-origin', headers: { "
           "'Content-Type': 'application/json' }, body: JSON.stringify({\"code\":\"" +
           std::string(code) + "\",\"verifier\":\"" + std::string(verifier) +
           "\"}) })\n  .then((res) => location.assign(res.ok ? " + std::string(next_literal) +
           " : '/login?error=desktop'))\n  .catch(() => location.assign('/login?error=desktop'))";
}

}  // namespace vanto::testing

namespace vanto::shell {

inline void PrintTo(const WindowRequest& request, std::ostream* out) {
    static constexpr const char* kNames[] = {"navigate",        "unminimize",   "show",          "set_focus",
                                             "eval",            "close",        "minimize",      "toggle_maximize",
                                             "is_maximized",    "start_dragging", "set_badge"};
    *out << kNames[static_cast<int>(request.kind)];
    if (!request.text.empty()) *out << "(" << request.text << ")";
}

}  // namespace vanto::shell
