#include "shell/gtk/notifications.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace vanto::shell::gtk {
namespace {

struct SeenReport {
    ActivationReport report;
    std::thread::id thread;
};

// What the listener was given, and on which thread.
class ReportInbox {
public:
    ActivationListener listener() {
        return [this](const ActivationReport& report) {
            std::lock_guard hold(lock_);
            reports_.push_back({report, std::this_thread::get_id()});
            arrived_.notify_all();
        };
    }
    std::optional<SeenReport> next() {
        std::unique_lock hold(lock_);
        if (!arrived_.wait_for(hold, std::chrono::seconds(20), [&] { return !reports_.empty(); })) return std::nullopt;
        SeenReport seen = reports_.front();
        reports_.pop_front();
        return seen;
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<SeenReport> reports_;
};

// Runs inside a private session bus (the test command wraps the binary in
// dbus-run-session), where each test starts its own notification server.
class FreedesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside dbus-run-session";
    }

    void start_server(bool body_markup = false) {
        std::vector<std::string> argv = {VANTO_NOTIFY_SERVER, record_path()};
        if (body_markup) argv.push_back("--body-markup");
        server_.emplace(test::ChildSpec{argv, {}, {}});
        ASSERT_TRUE(server_->started()) << server_->start_error();
        ASSERT_EQ(server_->read_line(), "ready");
    }
    void TearDown() override {
        if (server_) {
            server_->terminate();
            server_->wait();
        }
    }

    std::string record_path() const { return temp_.path() + "/notify.jsonl"; }

    std::vector<nlohmann::json> recorded() const {
        std::vector<nlohmann::json> lines;
        std::istringstream text(test::read_file(record_path()));
        for (std::string line; std::getline(text, line);) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

    void control(const std::string& method, std::vector<std::string> args) {
        std::vector<std::string> argv = {"gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                                         "--object-path", "/org/freedesktop/Notifications", "--method",
                                         "org.vanto.test.NotificationControl." + method, "--"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(test::run_to_end({argv, {}, {}}), 0);
    }

    std::unique_ptr<FreedesktopNotifications> start_service() {
        auto service = FreedesktopNotifications::start(inbox_.listener());
        EXPECT_TRUE(service.ok());
        return service.ok() ? std::move(service).value() : nullptr;
    }

    test::TempDir temp_;
    std::optional<test::ChildProcess> server_;
    ReportInbox inbox_;
};

TEST_F(FreedesktopNotificationsTest, NotifyCarriesTheTitleAndBodyWithTheFixedFields) {
    start_server();
    auto service = start_service();
    ASSERT_TRUE(service);
    ASSERT_TRUE(service->show({7, "New \"message\"", "From Ada\nline two"}).ok());
    // Text that D-Bus cannot carry arrives repaired rather than refused.
    ASSERT_TRUE(service->show({8, std::string("bad \xff byte"), std::string("nul\0inside", 10)}).ok());

    const auto lines = recorded();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["app_name"], "VANTO");
    EXPECT_EQ(lines[0]["replaces_id"], 0);
    EXPECT_EQ(lines[0]["app_icon"], "");
    EXPECT_EQ(lines[0]["summary"], "New \"message\"");
    EXPECT_EQ(lines[0]["body"], "From Ada\nline two");
    EXPECT_EQ(lines[0]["actions"], nlohmann::json::array({"default", "Open"}));
    EXPECT_EQ(lines[0]["hint_keys"], nlohmann::json::array());
    EXPECT_EQ(lines[0]["expire_timeout"], -1);
    EXPECT_EQ(lines[1]["summary"], "bad \xef\xbf\xbd byte");
    EXPECT_EQ(lines[1]["body"], "nul\xef\xbf\xbdinside");
}

// A page's text is text: a server that reads markup in bodies gets it escaped,
// one that does not gets it as it is; summaries are never markup.
TEST_F(FreedesktopNotificationsTest, BodiesAreEscapedOnlyForServersThatReadMarkup) {
    const std::string title = "<b>Ada</b> & co";
    const std::string body = "<a href=\"https://example.com/\">look</a> & <img src='x'>";
    for (const bool markup : {false, true}) {
        start_server(markup);
        auto service = start_service();
        ASSERT_TRUE(service);
        ASSERT_TRUE(service->show({1, title, body}).ok());
        const auto lines = recorded();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back()["summary"], title);
        EXPECT_EQ(lines.back()["body"], markup ? "&lt;a href=&quot;https://example.com/&quot;&gt;look&lt;/a&gt; &amp; "
                                                 "&lt;img src=&apos;x&apos;&gt;"
                                               : body);
        service.reset();
        server_->terminate();
        server_->wait();
        server_.reset();
    }
}

TEST_F(FreedesktopNotificationsTest, ActivationsReportTheirOwnNotificationOnTheServiceThread) {
    start_server();
    auto service = start_service();
    ASSERT_TRUE(service);
    ASSERT_TRUE(service->show({0, "zero", "first"}).ok());
    ASSERT_TRUE(service->show({41, "forty-one", "second"}).ok());
    ASSERT_TRUE(service->show({2147483646, "last", "third"}).ok());

    control("Activate", {"2", "default"});
    auto seen = inbox_.next();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->report.action, "tap");
    ASSERT_TRUE(seen->report.data);
    EXPECT_EQ(seen->report.data->id, 41);
    // Only the id is kept while the server shows a notification.
    EXPECT_EQ(seen->report.data->title, "");
    EXPECT_EQ(seen->report.data->body, "");
    EXPECT_NE(seen->thread, std::this_thread::get_id());

    control("Activate", {"1", "default"});
    seen = inbox_.next();
    ASSERT_TRUE(seen && seen->report.data);
    EXPECT_EQ(seen->report.data->id, 0);

    // Another action key is reported under its own name.
    control("Activate", {"3", "reply"});
    seen = inbox_.next();
    ASSERT_TRUE(seen && seen->report.data);
    EXPECT_EQ(seen->report.action, "reply");
    EXPECT_EQ(seen->report.data->id, 2147483646);
}

TEST_F(FreedesktopNotificationsTest, ClosedForgottenForeignAndForgedActivationsReportNothing) {
    start_server();
    auto service = start_service();
    ASSERT_TRUE(service);
    ASSERT_TRUE(service->show({10, "closed", ""}).ok());
    ASSERT_TRUE(service->show({11, "activated once", ""}).ok());
    ASSERT_TRUE(service->show({12, "the marker", ""}).ok());

    control("Close", {"1", "2"});
    control("Activate", {"1", "default"});
    control("Activate", {"2", "default"});
    control("Activate", {"2", "default"});
    // An id this service was never given: another application's notification.
    control("Activate", {"99", "default"});
    // A signal of the same shape from a connection that is not the server.
    ASSERT_EQ(test::run_to_end({{"gdbus", "emit", "--session", "--object-path", "/org/freedesktop/Notifications",
                                 "--signal", "org.freedesktop.Notifications.ActionInvoked", "--", "uint32 3", "forged"},
                                {}, {}}),
              0);
    control("Activate", {"3", "default"});

    // Signals arrive in order: after the one activation of id 2, the next
    // report is the marker's, so nothing came in between.
    auto seen = inbox_.next();
    ASSERT_TRUE(seen && seen->report.data);
    EXPECT_EQ(seen->report.data->id, 11);
    seen = inbox_.next();
    ASSERT_TRUE(seen && seen->report.data);
    EXPECT_EQ(seen->report.data->id, 12);
    EXPECT_EQ(seen->report.action, "tap");
}

TEST_F(FreedesktopNotificationsTest, AClickOnTheShellsOwnNoticeRunsItsActionOnceAndReachesNoPage) {
    start_server();
    auto service = start_service();
    ASSERT_TRUE(service);
    std::mutex lock;
    std::condition_variable clicked;
    std::vector<std::thread::id> clicks;
    service->post_notice("VANTO was updated", "Restart VANTO to use the new version.", [&] {
        std::lock_guard hold(lock);
        clicks.push_back(std::this_thread::get_id());
        clicked.notify_all();
    });
    service->post_notice("Download failed", "a.txt");
    // Shown after both notices (one thread, in order): the server numbers them 1, 2, then 3, 4.
    ASSERT_TRUE(service->show({7, "page", ""}).ok());
    ASSERT_TRUE(service->show({8, "the marker", ""}).ok());
    const auto lines = recorded();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["summary"], "VANTO was updated");
    EXPECT_EQ(lines[0]["actions"], nlohmann::json::array({"default", "Open"}));
    EXPECT_EQ(lines[1]["actions"], nlohmann::json::array());

    control("Activate", {"1", "default"});
    {
        std::unique_lock hold(lock);
        ASSERT_TRUE(clicked.wait_for(hold, std::chrono::seconds(20), [&] { return !clicks.empty(); }));
        EXPECT_NE(clicks[0], std::this_thread::get_id());
    }
    control("Activate", {"1", "default"});
    control("Activate", {"2", "default"});
    control("Activate", {"3", "default"});
    control("Activate", {"4", "default"});
    // In order: the page's click is the first report, so the notices reached no page; the marker's
    // comes after the second click on the notice, which then ran nothing.
    auto seen = inbox_.next();
    ASSERT_TRUE(seen && seen->report.data);
    EXPECT_EQ(seen->report.data->id, 7);
    seen = inbox_.next();
    ASSERT_TRUE(seen && seen->report.data);
    EXPECT_EQ(seen->report.data->id, 8);
    std::lock_guard hold(lock);
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(FreedesktopNotificationsTest, OnlyTheNewestNotificationsStillRouteTheirClicks) {
    start_server();
    auto service = start_service();
    ASSERT_TRUE(service);
    // The server numbers them 1, 2, ...: the first falls out of the table.
    for (std::int32_t id = 0; id <= static_cast<std::int32_t>(kMaxShownNotifications); ++id) {
        ASSERT_TRUE(service->show({id, "many", "b"}).ok()) << id;
    }
    control("Activate", {"1", "default"});
    control("Activate", {"2", "default"});
    const auto seen = inbox_.next();
    ASSERT_TRUE(seen && seen->report.data);
    EXPECT_EQ(seen->report.data->id, 1);
}

TEST_F(FreedesktopNotificationsTest, AShowWaitsForBothAnswersWithinOneLimit) {
    using std::chrono::milliseconds;
    start_server();
    // Each of the two calls answered within the limit on its own; together within it, or not.
    const struct {
        const char* delay_ms;
        bool shown;
    } cases[] = {{"150", true}, {"350", false}};
    for (const auto& [delay_ms, shown] : cases) {
        control("Delay", {delay_ms});
        auto service = FreedesktopNotifications::start(inbox_.listener(), milliseconds(500));
        ASSERT_TRUE(service.ok());
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(service.value()->show({1, "slow server", ""}).ok(), shown) << delay_ms;
        // The page's call is given back by the limit, with room for a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - began, milliseconds(2000)) << delay_ms;
    }
}

TEST_F(FreedesktopNotificationsTest, ABusThatWentAwayIsConnectedAgain) {
    // A bus of the test's own at an address that stays the same when it starts again.
    const std::string address = "unix:path=" + temp_.path() + "/bus";
    const char* const outer_address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string outer = outer_address != nullptr ? outer_address : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    const test::ChildSpec bus_spec{{"dbus-daemon", "--session", "--nofork", "--print-address", "--address=" + address},
                                   {},
                                   {}};
    std::optional<test::ChildProcess> bus(bus_spec);
    ASSERT_TRUE(bus->read_line());
    start_server();
    auto service = start_service();
    ASSERT_TRUE(service);
    ASSERT_TRUE(service->show({1, "before", ""}).ok());

    // The bus ends (and with it every connection to it), then comes back.
    server_->terminate();
    server_->wait();
    bus->terminate();
    bus->wait();
    bus.emplace(bus_spec);
    ASSERT_TRUE(bus->read_line());
    start_server();

    const auto shown = service->show({2, "after", ""});
    EXPECT_TRUE(shown.ok()) << (shown.ok() ? "" : shown.error().message);
    // And clicks come back along the new connection.
    const auto recorded_now = recorded();
    ASSERT_FALSE(recorded_now.empty());
    EXPECT_EQ(recorded_now.back()["summary"], "after");
    control("Activate", {std::to_string(recorded_now.back()["id"].get<unsigned>()), "default"});
    const auto seen = inbox_.next();
    ASSERT_TRUE(seen && seen->report.data);
    EXPECT_EQ(seen->report.data->id, 2);

    server_->terminate();
    server_->wait();
    server_.reset();
    service.reset();
    bus->terminate();
    bus->wait();
    setenv("DBUS_SESSION_BUS_ADDRESS", outer.c_str(), 1);
}

TEST_F(FreedesktopNotificationsTest, WithoutAServerShowFails) {
    auto service = start_service();
    ASSERT_TRUE(service);
    EXPECT_FALSE(service->show({1, "nobody listens", ""}).ok());
}

}  // namespace
}  // namespace vanto::shell::gtk
