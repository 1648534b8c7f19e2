#include "shell/gtk/single_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace vanto::shell::gtk {
namespace {

TEST(ApplicationId, IsAValidBusNameMadeFromTheIdentifier) {
    struct Case {
        std::string identifier;
        std::string id;
    };
    const std::vector<Case> cases = {
        {"app.vanto.desktop", "app.vanto.desktop"},
        {"1.0.0.127.desktop", "_1._0._0._127.desktop"},
        {"com.my-service.desktop", "com.my_service.desktop"},
        {"localhost.desktop", "localhost.desktop"},
        {"a..b", "a._.b"},
        {".x.", "_.x._"},
        {"desktop", "desktop.desktop"},
        {"", "_.desktop"},
        {"xn--bcher-kva.example.desktop", "xn__bcher_kva.example.desktop"},
        {"caf\xc3\xa9.desktop", "caf__.desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        const std::string id = application_id_for(c.identifier);
        EXPECT_EQ(id, c.id);
        EXPECT_TRUE(g_application_id_is_valid(id.c_str()));
    }
    // The longest host name reversed, plus ".desktop", is past D-Bus's limit.
    std::string long_identifier;
    for (int label = 0; label < 4; ++label) long_identifier += std::string(63, 'a' + label) + ".";
    long_identifier += "desktop";
    const std::string id = application_id_for(long_identifier);
    EXPECT_EQ(id.size(), 255u);
    EXPECT_TRUE(g_application_id_is_valid(id.c_str()));
    EXPECT_EQ(id.substr(0, 63), std::string(63, 'a'));
}

// The probe is a GApplication under the shell's identifier; each test uses an
// identifier of its own so that tests never meet each other's instances.
class SingleInstance : public ::testing::Test {
protected:
    std::map<std::string, std::optional<std::string>> env() const {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return {{"VANTO_PROBE_RECORD", record_path()},
                {"VANTO_PROBE_IDENTIFIER", std::string("test.") + info->name() + ".desktop"}};
    }
    std::string record_path() const { return temp_.path() + "/record"; }

    std::vector<std::string> records() const {
        std::vector<std::string> lines;
        std::istringstream text(test::read_file(record_path()));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    static std::string handover_line(const std::string& cwd, const std::vector<std::string>& args) {
        std::string line = "handover " + test::hex(cwd);
        for (const auto& arg : args) line += " " + test::hex(arg);
        return line;
    }

    test::TempDir temp_;
};

TEST_F(SingleInstance, LaterLaunchesHandTheirArgumentsAndFolderToThePrimaryAndExitZero) {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside dbus-run-session";
    test::ChildProcess primary({{VANTO_INSTANCE_PROBE, "first"}, env(), {}});
    ASSERT_TRUE(primary.started());
    ASSERT_EQ(primary.read_line(), "primary");

    const std::string cwd = temp_.path() + "/a folder";
    ASSERT_EQ(g_mkdir_with_parents(cwd.c_str(), 0755), 0);
    const std::vector<std::vector<std::string>> launches = {
        {},
        {"vanto://auth?code=abcdefghijklmnopqrst"},
        {"one", "vanto://auth?code=abcdefghijklmnopqrst"},
        // GApplication's own options and odd bytes are arguments like any other.
        {"--gapplication-service"},
        {"--help", "--", "-"},
        {"", "\xff\xfe not utf-8"},
    };
    for (const auto& extra : launches) {
        std::vector<std::string> argv = {VANTO_INSTANCE_PROBE};
        argv.insert(argv.end(), extra.begin(), extra.end());
        test::ChildProcess second({argv, env(), cwd});
        ASSERT_TRUE(second.started());
        EXPECT_EQ(second.read_line(), std::nullopt) << "a second launch must not become an instance";
        EXPECT_EQ(second.wait(), 0);
    }

    std::vector<std::string> expected = {"activate"};
    for (const auto& extra : launches) {
        std::vector<std::string> argv = {VANTO_INSTANCE_PROBE};
        argv.insert(argv.end(), extra.begin(), extra.end());
        expected.push_back(handover_line(cwd, argv));
    }
    EXPECT_EQ(records(), expected);

    primary.terminate();
    EXPECT_EQ(primary.wait(), 0);
}

// The executable owns the name before its window shell has loaded and serves
// it: a launch in between waits for the first instance instead of losing its link.
TEST_F(SingleInstance, ALaunchWhileTheFirstIsStillStartingIsHandedOverOnceItServes) {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside dbus-run-session";
    auto starting = env();
    starting["VANTO_PROBE_STARTUP_MS"] = "500";
    test::ChildProcess primary({{VANTO_INSTANCE_PROBE}, starting, {}});
    ASSERT_TRUE(primary.started());

    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    const std::string id = application_id_for(*env()["VANTO_PROBE_IDENTIFIER"]);
    bool owned = false;
    for (int look = 0; look < 200 && !owned; ++look) {
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner",
                                                      g_variant_new("(s)", id.c_str()), G_VARIANT_TYPE("(b)"),
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply) {
            gboolean has_owner = FALSE;
            g_variant_get(reply, "(b)", &has_owner);
            g_variant_unref(reply);
            owned = has_owner;
        }
        if (!owned) g_usleep(5000);
    }
    g_object_unref(bus);
    ASSERT_TRUE(owned) << "the first launch never claimed " << id;

    const std::vector<std::string> argv = {VANTO_INSTANCE_PROBE, "vanto://auth?code=abcdefghijklmnopqrst"};
    test::ChildProcess second({argv, env(), temp_.path()});
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.read_line(), std::nullopt) << "a second launch must not become an instance";
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(primary.read_line(), "primary");

    EXPECT_EQ(records(), (std::vector<std::string>{"activate", handover_line(temp_.path(), argv)}));
    primary.terminate();
    EXPECT_EQ(primary.wait(), 0);
}

// The running instance has hung: it holds the name and never answers. A later
// launch still hands over, waits a bounded time for the answer (10 s, well
// below GDBus's own 25 s default), and ends with status 0 without becoming an
// instance itself.
TEST_F(SingleInstance, ALaterLaunchEndsWithStatusZeroWhenTheRunningInstanceNeverAnswers) {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside dbus-run-session";
    test::ChildProcess owner({{VANTO_SILENT_INSTANCE}, env(), {}});
    ASSERT_TRUE(owner.started());
    ASSERT_EQ(owner.read_line(), "owner");

    const auto launched = std::chrono::steady_clock::now();
    test::ChildProcess second({{VANTO_INSTANCE_PROBE, "vanto://auth?code=abcdefghijklmnopqrst"}, env(), {}});
    ASSERT_TRUE(second.started());

    const auto call = owner.read_line(std::chrono::seconds(60));
    const auto called = std::chrono::steady_clock::now();
    EXPECT_EQ(call, "call org.gtk.Application.CommandLine");
    EXPECT_TRUE(second.running()) << "the launch did not wait for the answer";

    EXPECT_EQ(second.read_line(std::chrono::seconds(60)), std::nullopt) << "a later launch must not become an instance";
    EXPECT_EQ(second.wait(), 0);
    const auto ended = std::chrono::steady_clock::now();
    // 10 s: not given up before, since the launch's own clock starts after
    // `launched`; and not much after, since it started before the call came
    // here. What is left is the time its exit takes to be seen.
    EXPECT_GE(ended - launched, std::chrono::milliseconds(10000));
    EXPECT_LT(ended - called, std::chrono::milliseconds(10000 + 1000));
}

// The running instance is ending: it holds the name but serves nothing any
// more, for longer than a launch's first second. A launch in that time takes
// the name once it is free and starts as the first instance: its link is not lost.
TEST_F(SingleInstance, ALaunchWhileTheRunningInstanceIsEndingStartsAsTheFirst) {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside dbus-run-session";
    auto ending = env();
    ending["VANTO_SILENT_ENDS_AFTER_MS"] = "1500";
    test::ChildProcess owner({{VANTO_SILENT_INSTANCE}, ending, {}});
    ASSERT_TRUE(owner.started());
    ASSERT_EQ(owner.read_line(), "owner");

    test::ChildProcess launch({{VANTO_INSTANCE_PROBE, "vanto://auth?code=abcdefghijklmnopqrst"}, env(), {}});
    ASSERT_TRUE(launch.started());
    ASSERT_EQ(launch.read_line(std::chrono::seconds(20)), "primary") << "the launch was lost";
    EXPECT_EQ(owner.wait(), 0);
    // Meanwhile it looked again every 25 ms: never sooner, and, the bus's two
    // answers aside, not much later (the median, as a busy machine delays some).
    std::vector<gint64> looks;
    while (const auto line = owner.read_line()) {
        if (line->starts_with("look ")) looks.push_back(std::stoll(line->substr(5)));
    }
    ASSERT_GE(looks.size(), 10u) << "the ending instance saw too few looks to time them";
    std::vector<gint64> gaps;
    for (std::size_t i = 1; i < looks.size(); ++i) gaps.push_back(looks[i] - looks[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    EXPECT_GE(gaps.front(), 25'000) << "microseconds between two looks";
    EXPECT_LT(gaps[gaps.size() / 2], 25'000 + 10'000) << "microseconds between looks, the median";
    // Its own start, as any first instance's; it ends on SIGTERM only once it runs.
    for (int look = 0; look < 400 && records().empty(); ++look) g_usleep(25000);
    EXPECT_EQ(records(), std::vector<std::string>{"activate"});
    launch.terminate();
    EXPECT_EQ(launch.wait(), 0);
}

TEST_F(SingleInstance, WithoutASessionBusEveryLaunchIsAFirstInstance) {
    test::TempDir runtime;
    auto no_bus = env();
    no_bus["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
    no_bus["DISPLAY"] = std::nullopt;
    no_bus["XDG_RUNTIME_DIR"] = runtime.path();
    no_bus["VANTO_PROBE_ONESHOT"] = "1";
    auto unreachable = no_bus;
    unreachable["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + runtime.path() + "/no-bus-here";

    for (const auto& environment : {no_bus, unreachable}) {
        test::ChildProcess primary({{VANTO_INSTANCE_PROBE}, environment, {}});
        test::ChildProcess later({{VANTO_INSTANCE_PROBE}, environment, {}});
        EXPECT_EQ(primary.read_line(), "primary");
        EXPECT_EQ(later.read_line(), "primary");
        EXPECT_EQ(primary.wait(), 0);
        EXPECT_EQ(later.wait(), 0);
    }
}

}  // namespace
}  // namespace vanto::shell::gtk
