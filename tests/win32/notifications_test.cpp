// The toast service: against Wine's own Windows Runtime, which has no toast
// classes, and against stand-ins for them behind the service's factory seam.

#include <gtest/gtest.h>

#include <atomic>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/app_settings.h"
#include "embedded/icon_128_png.h"
#include "shell/commands/commands.h"
#include "shell/contract/shell.h"
#include "shell/win32/notification_activation_callback.h"
#include "shell/win32/toast_activator.h"
#include "shell/win32/toast_identity.h"
#include "shell/win32/notifications.h"
#include "shell/win32/unique_handle.h"
#include "shell/win32/platform.h"
#include "toast_stand_in.h"
#include "win32_test_support.h"

namespace vanto::shell::win32 {
namespace {

using test::StandInToasts;
using test::ToastOutcome;

// What a listener saw: each report and the thread it came on.
class Reports {
public:
    void add(const ActivationReport& report) {
        std::lock_guard hold(lock_);
        reports_.push_back(report);
        threads_.push_back(::GetCurrentThreadId());
        changed_.notify_all();
    }

    // Waits until `count` reports have come (at most 10 s) and returns them all.
    std::vector<ActivationReport> wait_for(std::size_t count) {
        std::unique_lock hold(lock_);
        changed_.wait_for(hold, std::chrono::seconds(10), [&] { return reports_.size() >= count; });
        return reports_;
    }
    std::vector<DWORD> threads() {
        std::lock_guard hold(lock_);
        return threads_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<ActivationReport> reports_;
    std::vector<DWORD> threads_;
};

std::vector<std::int32_t> ids(const std::vector<ActivationReport>& reports) {
    std::vector<std::int32_t> out;
    for (const auto& report : reports) {
        EXPECT_EQ(report.action, "tap");
        EXPECT_TRUE(report.data.has_value());
        out.push_back(report.data ? report.data->id : -1);
    }
    return out;
}

// A click the system raises on a thread of its own.
void play_elsewhere(StandInToasts& toasts, std::size_t index, ToastOutcome outcome) {
    std::thread([&] { toasts.play(index, outcome); }).join();
}

class StandInToastService : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = ToastService::start(
            L"app.example.desktop", [this](const ActivationReport& report) { reports.add(report); },
            toasts.factories());
        ASSERT_TRUE(started.ok()) << started.error().message;
        service = std::move(started).value();
    }

    void show(std::int32_t id, std::string title = "Title", std::string body = "Body") {
        auto shown = service->show(Notification{id, std::move(title), std::move(body)});
        ASSERT_TRUE(shown.ok()) << shown.error().message;
    }

    StandInToasts toasts;
    Reports reports;
    std::unique_ptr<ToastService> service;
};

// The toast's launch attribute, and the document without it.
std::pair<std::wstring, std::wstring> split_launch(const std::wstring& xml) {
    const std::wstring open = L"<toast launch=\"";
    if (!xml.starts_with(open)) return {L"", xml};
    const std::size_t end = xml.find(L'"', open.size());
    if (end == std::wstring::npos) return {L"", xml};
    return {xml.substr(open.size(), end - open.size()), L"<toast" + xml.substr(end + 1)};
}

TEST_F(StandInToastService, ShowsTextOnlyToastsUnderTheApplicationId) {
    show(1, "Ana <ana@example.com>", "Lunch & more\x01");
    show(2, "Reminder", "");
    ASSERT_EQ(toasts.shown_count(), 2u);
    EXPECT_EQ(toasts.notifier_id(), L"app.example.desktop");
    const auto [first_launch, first] = split_launch(toasts.shown_xml(0));
    const auto [second_launch, second] = split_launch(toasts.shown_xml(1));
    EXPECT_EQ(first, L"<toast><visual><binding template=\"ToastGeneric\"><text>Ana &lt;ana@example.com&gt;</text>"
                     L"<text>Lunch &amp; more\uFFFD</text></binding></visual></toast>");
    EXPECT_EQ(second,
              L"<toast><visual><binding template=\"ToastGeneric\"><text>Reminder</text></binding></visual></toast>");
    // Each names this run of the program and the toast.
    EXPECT_TRUE(first_launch.starts_with(L"vanto-toast:" + std::to_wstring(::GetCurrentProcessId()) + L"."))
        << test::narrow(first_launch);
    EXPECT_NE(first_launch, second_launch);
}

// A click in the notification centre comes through the activator with the
// toast's launch argument, and takes the road of a click on the screen:
// reported once, whichever comes first; a malformed launch argument, or none,
// reports nothing. One of an earlier run's toast is a click with no
// notification of this run's.
TEST_F(StandInToastService, AClickInTheNotificationCentreIsReportedOnceThroughTheActivator) {
    show(7, "seven");
    show(8, "eight");
    service->post_notice("Saved", "notes.txt is in Downloads");
    ASSERT_TRUE(test::pump_messages_until([&] { return toasts.shown_count() == 3; }));
    const std::wstring seven = split_launch(toasts.shown_xml(0)).first;
    const std::wstring eight = split_launch(toasts.shown_xml(1)).first;
    // A notice reaches no page: it carries no launch argument.
    EXPECT_EQ(split_launch(toasts.shown_xml(2)).first, L"");

    auto factory = make_toast_activator_factory(service->launch_handler());
    ComPtr<NotificationActivationCallback> activator;
    ASSERT_EQ(factory->CreateInstance(nullptr, kNotificationActivationCallbackIid,
                                      reinterpret_cast<void**>(activator.put())),
              S_OK);
    const auto activate = [&](const wchar_t* launch) {
        EXPECT_EQ(activator->Activate(L"app.example.desktop", launch, nullptr, 0), S_OK);
    };
    activate(eight.c_str());
    EXPECT_EQ(ids(reports.wait_for(1)), (std::vector<std::int32_t>{8}));
    // Nothing of these; the click after them is the next report.
    const std::wstring malformed = seven + L"x";
    const wchar_t* const ignored[] = {eight.c_str(), malformed.c_str(), L"", nullptr};
    for (const wchar_t* launch : ignored) activate(launch);
    play_elsewhere(toasts, 1, ToastOutcome::click);
    // A toast that left the screen is still in the centre.
    play_elsewhere(toasts, 0, ToastOutcome::time_out);
    activate(seven.c_str());
    EXPECT_EQ(ids(reports.wait_for(2)), (std::vector<std::int32_t>{8, 7}));
    play_elsewhere(toasts, 0, ToastOutcome::click);
    show(9, "nine");
    play_elsewhere(toasts, 3, ToastOutcome::click);
    EXPECT_EQ(ids(reports.wait_for(3)), (std::vector<std::int32_t>{8, 7, 9}));
    // Another run's toast with the key this run gave to "ten": a click of no
    // notification of this run's; "ten" is still this run's to click.
    show(10, "ten");
    const std::wstring ten = split_launch(toasts.shown_xml(4)).first;
    activate((L"vanto-toast:1.2:" + ten.substr(ten.rfind(L':') + 1)).c_str());
    activate(ten.c_str());
    auto all = reports.wait_for(5);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[3].action, "tap");
    EXPECT_FALSE(all[3].data.has_value());
    all.erase(all.begin() + 3);
    EXPECT_EQ(ids(all), (std::vector<std::int32_t>{8, 7, 9, 10}));
}

// The shell's own notice (an update ready) acts on its click itself, once, on
// screen or in the centre, and reaches no page; a notice without an action
// stays inert.
TEST_F(StandInToastService, ANoticesClickGoesToItsOwnActionOnceAndNeverToAPage) {
    std::atomic<int> clicks{0};
    std::atomic<DWORD> click_thread{0};
    service->post_notice("VANTO 0.1.4 is ready", "Restart VANTO to use it.", [&] {
        click_thread = ::GetCurrentThreadId();
        ++clicks;
    });
    service->post_notice("Saved", "notes.txt is in Downloads");
    ASSERT_TRUE(test::pump_messages_until([&] { return toasts.shown_count() == 2; }));
    play_elsewhere(toasts, 1, ToastOutcome::click);
    play_elsewhere(toasts, 0, ToastOutcome::click);
    play_elsewhere(toasts, 0, ToastOutcome::click);
    ASSERT_TRUE(test::pump_messages_until([&] { return clicks.load() == 1; }));
    EXPECT_NE(click_thread.load(), ::GetCurrentThreadId());
    // The centre's road reaches the same action, and only while it is unclicked.
    const std::wstring launch = split_launch(toasts.shown_xml(0)).first;
    EXPECT_FALSE(launch.empty());
    service->launch_handler()(launch);
    // The next page notification's click is the first report: none came of the notices.
    show(5, "five");
    play_elsewhere(toasts, 2, ToastOutcome::click);
    EXPECT_EQ(ids(reports.wait_for(1)), (std::vector<std::int32_t>{5}));
    EXPECT_EQ(clicks.load(), 1);
}

TEST_F(StandInToastService, EachClickReportsItsOwnNotificationOnceOnTheServicesThread) {
    show(7, "seven", "first");
    show(0, "zero", "");
    show(2147483646, "largest", "last");

    play_elsewhere(toasts, 2, ToastOutcome::click);
    play_elsewhere(toasts, 0, ToastOutcome::click);
    play_elsewhere(toasts, 2, ToastOutcome::click);  // a second click on the same toast
    play_elsewhere(toasts, 1, ToastOutcome::click);

    const auto seen = reports.wait_for(3);
    EXPECT_EQ(ids(seen), (std::vector<std::int32_t>{2147483646, 7, 0}));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].data->title, "seven");
    EXPECT_EQ(seen[1].data->body, "first");
    EXPECT_FALSE(seen[1].input.has_value());

    // One thread of the service's own: neither this one nor the system's.
    const auto threads = reports.threads();
    for (DWORD thread : threads) {
        EXPECT_NE(thread, ::GetCurrentThreadId());
        EXPECT_EQ(thread, threads.front());
    }
}

TEST_F(StandInToastService, ADismissedOrFailedToastIsForgottenOneThatTimedOutIsNot) {
    struct Case {
        ToastOutcome outcome;
        bool click_reported;
    };
    const Case cases[] = {
        {ToastOutcome::cancel, false},
        {ToastOutcome::hide, false},
        {ToastOutcome::fail, false},
        {ToastOutcome::time_out, true},  // it waits in the notification centre
    };
    std::vector<std::int32_t> expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        show(static_cast<std::int32_t>(100 + i));
        play_elsewhere(toasts, i, cases[i].outcome);
        play_elsewhere(toasts, i, cases[i].outcome);
        play_elsewhere(toasts, i, ToastOutcome::click);
        if (cases[i].click_reported) expected.push_back(static_cast<std::int32_t>(100 + i));
    }
    // A last click that must report: reports come in order, so any report of
    // the clicks above would come before it.
    show(999);
    play_elsewhere(toasts, std::size(cases), ToastOutcome::click);
    expected.push_back(999);
    EXPECT_EQ(ids(reports.wait_for(expected.size())), expected);
}

TEST_F(StandInToastService, RemembersABoundedNumberOfToastsTheOldestGoFirst) {
    // 200 kept: of 203 shown, the first three are forgotten.
    const std::size_t total = 203;
    for (std::size_t i = 0; i < total; ++i) show(static_cast<std::int32_t>(i));
    ASSERT_EQ(toasts.shown_count(), total);
    for (std::size_t i = 0; i < 4; ++i) play_elsewhere(toasts, i, ToastOutcome::click);
    play_elsewhere(toasts, total - 1, ToastOutcome::click);
    EXPECT_EQ(ids(reports.wait_for(2)), (std::vector<std::int32_t>{3, static_cast<std::int32_t>(total - 1)}));
}

TEST_F(StandInToastService, ARefusedShowFailsAndLeavesNothingToClick) {
    toasts.refuse_shows(E_ACCESSDENIED);
    auto refused = service->show(Notification{5, "t", "b"});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message.rfind("Windows refused the toast: ", 0), 0u) << refused.error().message;
    EXPECT_NE(refused.error().message.find("(HRESULT 0x80070005)"), std::string::npos) << refused.error().message;
    toasts.refuse_shows(S_OK);
    show(6);
    ASSERT_EQ(toasts.shown_count(), 1u);
    play_elsewhere(toasts, 0, ToastOutcome::click);
    EXPECT_EQ(ids(reports.wait_for(1)), (std::vector<std::int32_t>{6}));
}

// The whole shell on the Win32 platform, with its own notification service
// only, and a page's commands through the shell's command dispatch.
class ToastShell {
public:
    explicit ToastShell(StandInToasts* stand_in = nullptr) {
        if (stand_in) platform.use_activation_factories(stand_in->factories());
        ShellDescription description;
        description.add_notification();
        auto settings = config::build_app_settings(std::nullopt);
        EXPECT_TRUE(settings.ok());
        auto built = build_shell(platform, std::move(description),
                                 std::make_shared<const config::AppSettings>(std::move(settings).value()));
        EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error().message);
        if (built) core = std::move(built).value();
    }

    CommandReply notify(std::int32_t id) {
        const CallerContext page{"main", "main", false, core->handle().settings().service_origin + "/app"};
        return dispatch_command(core->handle(), page, "plugin:notification|notify",
                                R"({"options":{"id":)" + std::to_string(id) + R"(,"title":"T","body":"B"}})");
    }

    Win32Platform platform;
    std::unique_ptr<ShellCore> core;
};

TEST(WineToasts, WithoutToastClassesNotifyRejectsAndTheShellGoesOn) {
    ToastShell shell;
    ASSERT_TRUE(shell.core);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const CommandReply reply = shell.notify(42);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.json.rfind("toast notifications are not available: Windows cannot activate "
                                   "Windows.UI.Notifications.ToastNotificationManager",
                                   0),
                  0u)
            << reply.json;
        EXPECT_NE(reply.json.find("(HRESULT 0x80040154)"), std::string::npos) << reply.json;  // class not registered
    }
    const CallerContext page{"main", "main", false, shell.core->handle().settings().service_origin + "/app"};
    const CommandReply state =
        dispatch_command(shell.core->handle(), page, "plugin:notification|permission_state", "{}");
    EXPECT_TRUE(state.ok);
    EXPECT_EQ(state.json, "\"granted\"");
}

// Wine keeps no explicit application ID for a process (it answers E_NOTIMPL
// when asked for it back), so only the registration is seen here.
TEST(WineToasts, TheApplicationIdIsRegisteredForTheUserWithTheProductName) {
    StandInToasts toasts;
    ToastShell shell(&toasts);
    ASSERT_TRUE(shell.core);
    const std::string identifier = shell.core->handle().settings().identifier;

    const std::wstring key = std::wstring(kApplicationIdsKey) + L"\\" + test::widen(identifier);
    wchar_t name[64] = {};
    DWORD bytes = sizeof name;
    DWORD type = 0;
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"DisplayName", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                             &type, name, &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_STREQ(name, L"VANTO");

    EXPECT_TRUE(shell.notify(3).ok);
    EXPECT_EQ(toasts.notifier_id(), test::widen(identifier));
}

// The identity names the toasts' picture too, as the installer's does (IconUri
// beside DisplayName, "Send a local app notification from other types of
// unpackaged apps", Microsoft Learn): the installed picture beside vanto.exe,
// or for a copy that was never installed the shell's own, kept whole in its
// data folder.
TEST(WineToasts, TheIdentityNamesThePictureTheInstalledOneOrTheShellsOwnCopy) {
    const auto embedded = embedded::icon_128_png_bytes();
    const std::string picture_bytes(reinterpret_cast<const char*>(embedded.data()), embedded.size());
    auto settings = config::build_app_settings(std::nullopt);
    ASSERT_TRUE(settings.ok());
    const std::wstring identifier = test::widen(settings->identifier);
    const std::wstring key = std::wstring(kApplicationIdsKey) + L"\\" + identifier;
    // Nothing of an earlier start's.
    (void)::RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"IconUri");
    StandInToasts toasts;
    ToastShell shell(&toasts);
    ASSERT_TRUE(shell.core);
    wchar_t registered[MAX_PATH] = {};
    DWORD bytes = sizeof registered;
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"IconUri", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr,
                             registered, &bytes),
              ERROR_SUCCESS);
    // No picture beside the tests: the shell's own copy.
    EXPECT_TRUE(std::wstring(registered).ends_with(L"\\" + identifier + L"\\vanto.png")) << test::narrow(registered);
    EXPECT_EQ(test::read_file(registered), picture_bytes);

    const auto picture_of = [](const std::wstring& executable, const std::wstring& folder) {
        auto found = toast_picture(executable, folder);
        return found.ok() ? *found : L"(none: " + test::widen(found.error().message) + L")";
    };
    const std::wstring installed = test::make_temporary_folder();
    const std::wstring data = test::make_temporary_folder() + L"\\data";
    {
        std::ofstream beside(test::narrow(installed + L"\\vanto.png"), std::ios::binary);
        beside << "installed";
    }
    EXPECT_EQ(picture_of(installed + L"\\vanto.exe", data), installed + L"\\vanto.png");
    const std::wstring moved = test::make_temporary_folder();
    EXPECT_EQ(picture_of(moved + L"\\vanto.exe", data), data + L"\\vanto.png");
    EXPECT_EQ(test::read_file(data + L"\\vanto.png"), picture_bytes);
    // A copy that is not the picture (cut short, or an older one) is written again.
    {
        std::ofstream cut(test::narrow(data + L"\\vanto.png"), std::ios::binary);
        cut << picture_bytes.substr(0, 100);
    }
    EXPECT_EQ(picture_of(moved + L"\\vanto.exe", data), data + L"\\vanto.png");
    EXPECT_EQ(test::read_file(data + L"\\vanto.png"), picture_bytes);
}

}  // namespace
}  // namespace vanto::shell::win32
