// The road of a notification click on Windows: the toast service shows a
// page's notification; a click on the toast (raised by the stand-in on a
// thread of the system's) reaches the shell's activation listener on the
// service's thread; the relay brings the main window forward and fires the
// click in its page. The main window here is the shell's native window with a
// recorder in place of its web view.

#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/notification_relay.h"
#include "config/app_settings.h"
#include "shell/commands/commands.h"
#include "shell/contract/main_window.h"
#include "shell/contract/shell.h"
#include "shell/win32/executable_path.h"
#include "shell/win32/main_window.h"
#include "shell/win32/notification_activation_callback.h"
#include "shell/win32/notifications.h"
#include "shell/win32/toast_activator.h"
#include "shell/win32/platform.h"
#include "toast_stand_in.h"
#include "win32_test_support.h"

namespace vanto::shell::win32 {
namespace {

using test::StandInToasts;
using test::ToastOutcome;

// The native window, and the scripts its page would have run.
class RecordingWindow final : public Window {
public:
    explicit RecordingWindow(std::shared_ptr<MainWindow> native) : native_(std::move(native)) {}

    const std::string& label() const override { return native_->label(); }
    Result<void> unminimize() override { return native_->unminimize(); }
    Result<void> show() override { return native_->show(); }
    Result<void> set_focus() override { return native_->set_focus(); }
    // Records the script instead of running it, together with the calling thread. The lock is
    // needed because the service's thread appends here while the test's thread polls scripts().
    Result<void> eval(std::string script) override {
        std::lock_guard hold(lock_);
        scripts_.emplace_back(std::move(script), ::GetCurrentThreadId());
        return success();
    }
    Result<void> close() override { return native_->close(); }
    Result<void> minimize() override { return native_->minimize(); }
    Result<void> toggle_maximize() override { return native_->toggle_maximize(); }
    Result<bool> is_maximized() override { return native_->is_maximized(); }
    Result<void> start_dragging() override { return native_->start_dragging(); }

    HWND handle() const { return native_->handle(); }
    // Returns a copy, so a caller can go through it while eval appends more.
    std::vector<std::pair<std::string, DWORD>> scripts() const {
        std::lock_guard hold(lock_);
        return scripts_;
    }

private:
    std::shared_ptr<MainWindow> native_;
    mutable std::mutex lock_;
    std::vector<std::pair<std::string, DWORD>> scripts_;
};

// The Win32 platform, whose main window is the recording one.
class RoadPlatform final : public Platform {
public:
    // Does all the platform's work except for wrapping the main window. Declared before main, so
    // it outlives this object's hold on the recorder.
    Win32Platform real;
    std::shared_ptr<RecordingWindow> main;

    std::string_view os_name() const override { return real.os_name(); }
    Launch this_launch() const override { return real.this_launch(); }
    [[noreturn]] void fatal(std::string_view message) override { real.fatal(message); }
    Result<void> run_on_thread(std::size_t stack, std::function<void()> work) override {
        return real.run_on_thread(stack, std::move(work));
    }
    std::optional<config::WindowIcon> load_window_icon() override { return real.load_window_icon(); }
    void fill_random(std::span<std::uint8_t> out) override { real.fill_random(out); }
    Result<void> create_event_loop(const config::AppSettings& settings, CommandHandler commands) override {
        return real.create_event_loop(settings, std::move(commands));
    }
    Result<void> start_single_instance(const std::string& identifier, std::function<void(Launch)> on_handover) override {
        return real.start_single_instance(identifier, std::move(on_handover));
    }
    Result<void> register_link_scheme(const std::string& scheme, const std::string& identifier) override {
        return real.register_link_scheme(scheme, identifier);
    }
    Result<void> start_notifications(const std::string& identifier,
                                     std::function<void(const ActivationReport&)> on_activation) override {
        return real.start_notifications(identifier, std::move(on_activation));
    }
    Result<void> show_notification(const Notification& notification) override {
        return real.show_notification(notification);
    }
    Result<void> open_url(const std::string& url, const std::optional<std::string>& with) override {
        return real.open_url(url, with);
    }
    Result<std::shared_ptr<Window>> build_window(WindowProperties properties) override {
        MainWindowOptions options;
        options.label = properties.label;
        options.title = L"VANTO";
        options.inner_size = {640, 480};
        auto native = real.open_main_window(std::move(options));
        if (!native) return native.error();
        main = std::make_shared<RecordingWindow>(*native);
        return std::shared_ptr<Window>(main);
    }
    std::shared_ptr<Window> find_window(std::string_view label) override {
        return real.find_window(label) && main && main->label() == label ? main : nullptr;
    }
    [[noreturn]] void run_event_loop(std::function<void()> on_ready) override {
        real.run_event_loop(std::move(on_ready));
    }
};

class NotificationRoad : public ::testing::Test {
protected:
    void SetUp() override {
        platform.real.use_activation_factories(toasts.factories());
        ShellDescription description;
        description.add_notification();
        // What the shell's set-up step does for notifications, on a window the tests can build.
        description.add_set_up([](const AppHandle& app) -> Result<void> {
            WindowProperties properties;
            properties.label = std::string(kMainWindowLabel);
            // Goes through the platform, so that RoadPlatform::build_window fills in main.
            auto window = app.platform().build_window(std::move(properties));
            if (!window) return window.error();
            // The listener holds its own copy of app, since it is called long after this set-up
            // step has returned.
            app.notifications().add_activation_listener(
                [app](const ActivationReport& report) { bridge::note_clicked(app, report); });
            return success();
        });
        auto settings = config::build_app_settings(std::nullopt);
        ASSERT_TRUE(settings.ok());
        auto built = build_shell(platform, std::move(description),
                                 std::make_shared<const config::AppSettings>(std::move(settings).value()));
        ASSERT_TRUE(built.ok()) << built.error().message;
        core = std::move(built).value();
        // run_event_loop never returns, so the tests do not enter it: they give the ready signal
        // by hand and pump messages themselves.
        core->on_event_loop_ready();
        ASSERT_TRUE(platform.main);
    }
    // Runs even when SetUp failed part of the way, hence the checks. DestroyWindow works only on
    // the thread that created the window, which is this one.
    void TearDown() override {
        if (platform.main && platform.main->handle()) ::DestroyWindow(platform.main->handle());
    }

    // Shows a toast the way a page does, through command dispatch, as the page "main" at the
    // application's own origin. For id 42 the arguments read
    // {"options":{"id":42,"title":"T","body":"B"}}. Toasts are indexed in the order of these
    // calls, from 0.
    void notify(std::int32_t id) {
        const CallerContext page{"main", "main", false, core->handle().settings().service_origin + "/app"};
        const CommandReply reply =
            dispatch_command(core->handle(), page, "plugin:notification|notify",
                             R"({"options":{"id":)" + std::to_string(id) + R"(,"title":"T","body":"B"}})");
        ASSERT_TRUE(reply.ok) << reply.json;
    }

    // Minimized and hidden, with the focus nowhere in it.
    void send_away() {
        const HWND window = platform.main->handle();
        ::ShowWindow(window, SW_MINIMIZE);
        ::ShowWindow(window, SW_HIDE);
        // These checks make the later waits mean something: if the window were still up, a click
        // that did nothing to it could pass. A failed ASSERT leaves only this helper, not the
        // calling test.
        ASSERT_TRUE(::IsIconic(window));
        ASSERT_FALSE(::IsWindowVisible(window));
        ASSERT_NE(::GetFocus(), window);
    }

    // Joins the thread before returning, so successive calls play in order and the arguments can
    // be captured by reference.
    void play_elsewhere(std::size_t index, ToastOutcome outcome) {
        std::thread([&] { toasts.play(index, outcome); }).join();
    }

    // Members are destroyed in reverse order: the shell goes first, while the platform and the
    // toasts it was built on still exist.
    StandInToasts toasts;
    RoadPlatform platform;
    std::unique_ptr<ShellCore> core;
};

TEST_F(NotificationRoad, AClickBringsTheWindowForwardAndFiresTheClickWithItsId) {
    // An ordinary id, zero, which must not be taken for a missing id, and one just below the
    // largest 32-bit signed value.
    const std::int32_t shown[] = {42, 0, 2147483646};
    for (std::int32_t id : shown) notify(id);
    const std::string expected[] = {
        "window.dispatchEvent(new CustomEvent('vanto:note-click', { detail: 42 }))",
        "window.dispatchEvent(new CustomEvent('vanto:note-click', { detail: 0 }))",
        "window.dispatchEvent(new CustomEvent('vanto:note-click', { detail: 2147483646 }))",
    };
    const HWND window = platform.main->handle();
    // Clicked out of the order shown, so the id has to come from the toast itself: index 2 must
    // give 2147483646, though it is clicked first.
    for (std::size_t i : {std::size_t{2}, std::size_t{0}, std::size_t{1}}) {
        send_away();
        // Scripts pile up over the rounds, so each round counts from where the last one ended.
        const std::size_t before = platform.main->scripts().size();
        play_elsewhere(i, ToastOutcome::click);
        // The window belongs to this thread, so its messages must be handled here while the
        // service's thread acts on it; a plain blocking wait would hold them up. GetFocus also
        // answers only for the calling thread's windows.
        ASSERT_TRUE(test::pump_messages_until([&] {
            return platform.main->scripts().size() > before && !::IsIconic(window) && ::IsWindowVisible(window) &&
                   ::GetFocus() == window;
        })) << "toast " << i << ": minimized " << ::IsIconic(window) << ", visible " << ::IsWindowVisible(window)
            << ", focused " << (::GetFocus() == window) << ", scripts " << platform.main->scripts().size();
        const auto scripts = platform.main->scripts();
        // Exactly one more: a click reported twice would show here if both scripts had arrived.
        ASSERT_EQ(scripts.size(), before + 1);
        EXPECT_EQ(scripts.back().first, expected[i]);
        EXPECT_NE(scripts.back().second, ::GetCurrentThreadId());  // the service's thread, not the window's
    }
}

TEST_F(NotificationRoad, ADismissedToastChangesNothing) {
    notify(5);
    notify(6);
    send_away();
    // Index 0 is the toast with id 5.
    play_elsewhere(0, ToastOutcome::cancel);
    play_elsewhere(0, ToastOutcome::click);  // forgotten: nothing comes of it
    // Index 1 is id 6. Silence cannot be waited for, so this click, which must report, ends the
    // wait below.
    play_elsewhere(1, ToastOutcome::click);
    ASSERT_TRUE(test::pump_messages_until([&] { return !platform.main->scripts().empty(); }));
    // Reports come in order: one for the dismissed toast would have come first.
    std::vector<std::string> scripts;
    for (const auto& [script, thread] : platform.main->scripts()) scripts.push_back(script);
    EXPECT_EQ(scripts, std::vector<std::string>{"window.dispatchEvent(new CustomEvent('vanto:note-click', { detail: 6 }))"});
}

// Reads a string value of the current user; a null name reads the key's default value. A value
// that is absent, of another type or too long for the buffer gives "(missing)", so that a
// comparison fails with readable text.
std::wstring registry_text(const std::wstring& key, const wchar_t* name) {
    wchar_t text[1024] = {};
    // The size is in bytes, not characters.
    DWORD bytes = sizeof text;
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS) {
        return L"(missing)";
    }
    return text;
}

// A click on a toast in the notification centre: Windows starts the program
// from the class's LocalServer32 when it is not running, and calls the class
// object the running shell registered; the click takes the road of one on the
// screen. (Wine has no proxy for INotificationActivationCallback, so the class
// object is called in this process, as COM hands it out here.)
TEST_F(NotificationRoad, AClickInTheNotificationCentreComesThroughTheRegisteredActivator) {
    const std::wstring class_id(toast_activator_class_id());
    const std::wstring identifier = test::widen(core->handle().settings().identifier);
    auto executable = running_executable_path();
    ASSERT_TRUE(executable.ok());
    // The default value of LocalServer32 is the command line COM starts. The quotes keep a path
    // with spaces in one piece.
    EXPECT_EQ(registry_text(L"Software\\Classes\\CLSID\\" + class_id + L"\\LocalServer32", nullptr),
              L"\"" + *executable + L"\" -ToastActivated");
    // This value ties the application's identifier to the class that takes its toast clicks.
    EXPECT_EQ(registry_text(L"Software\\Classes\\AppUserModelId\\" + identifier, L"CustomActivator"), class_id);

    notify(7);
    notify(8);
    CLSID parsed{};
    ASSERT_EQ(::CLSIDFromString(class_id.c_str(), &parsed), S_OK);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(::CoGetClassObject(parsed, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                 reinterpret_cast<void**>(&factory)),
              S_OK);
    NotificationActivationCallback* activator = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, kNotificationActivationCallbackIid, reinterpret_cast<void**>(&activator)),
              S_OK);
    // The activator has a reference of its own, so the factory can go once it has made it.
    factory->Release();
    // Cuts the launch attribute's value out of the toast's XML. The 8 is the length of launch=" so
    // for launch="abc" the result is abc. The toast must carry the attribute, and the value is
    // taken as it stands, with no XML entities decoded.
    const auto launch_of = [&](std::size_t index) {
        const std::wstring xml = toasts.shown_xml(index);
        const std::size_t start = xml.find(L"launch=\"") + 8;
        return xml.substr(start, xml.find(L'"', start) - start);
    };
    const HWND window = platform.main->handle();
    // The later toast first: index 1 is id 8 and index 0 is id 7, which is the order expected at
    // the end.
    for (const std::size_t index : {std::size_t{1}, std::size_t{0}}) {
        send_away();
        const std::size_t before = platform.main->scripts().size();
        // S_OK says only that the call was taken; its effect on the window and the page is awaited
        // below.
        EXPECT_EQ(activator->Activate(identifier.c_str(), launch_of(index).c_str(), nullptr, 0), S_OK);
        // Focus is not part of this wait, unlike in the test of clicks on the screen.
        ASSERT_TRUE(test::pump_messages_until([&] {
            return platform.main->scripts().size() > before && !::IsIconic(window) && ::IsWindowVisible(window);
        })) << "toast " << index;
    }
    activator->Release();
    std::vector<std::string> scripts;
    for (const auto& [script, thread] : platform.main->scripts()) scripts.push_back(script);
    // Comparing the whole list checks the order and also that neither click had been recorded
    // twice by then.
    EXPECT_EQ(scripts, (std::vector<std::string>{
                           "window.dispatchEvent(new CustomEvent('vanto:note-click', { detail: 8 }))",
                           "window.dispatchEvent(new CustomEvent('vanto:note-click', { detail: 7 }))"}));
}

// A toast an earlier run showed stays in the notification centre after that
// run has ended; Windows hands a click on it to this run's activator (or
// starts the shell for it). The window comes forward with the service's page;
// the page hears of no click: the id was another run's page's, and this run
// may have given it to a notification of its own.
TEST_F(NotificationRoad, AClickOnAnEarlierRunsToastBringsTheWindowForwardAndReachesNoPage) {
    {
        auto earlier = ToastService::start(test::widen(core->handle().settings().identifier),
                                           [](const ActivationReport&) {}, toasts.factories());
        ASSERT_TRUE(earlier.ok());
        ASSERT_TRUE((*earlier)->show(Notification{7, "T", "B"}).ok());
    }
    notify(7);
    ASSERT_EQ(toasts.shown_count(), 2u);
    const auto launch_of = [&](std::size_t index) {
        const std::wstring xml = toasts.shown_xml(index);
        const std::size_t start = xml.find(L"launch=\"") + 8;
        return xml.substr(start, xml.find(L'"', start) - start);
    };
    ASSERT_NE(launch_of(0), launch_of(1));
    // The class object the running shell registered with COM.
    CLSID parsed{};
    ASSERT_EQ(::CLSIDFromString(std::wstring(toast_activator_class_id()).c_str(), &parsed), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(::CoGetClassObject(parsed, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, factory.put_void()), S_OK);
    ComPtr<NotificationActivationCallback> activator;
    ASSERT_EQ(factory->CreateInstance(nullptr, kNotificationActivationCallbackIid, activator.put_void()), S_OK);
    const HWND window = platform.main->handle();
    send_away();
    EXPECT_EQ(activator->Activate(L"", launch_of(0).c_str(), nullptr, 0), S_OK);
    EXPECT_TRUE(test::pump_messages_until([&] { return !::IsIconic(window) && ::IsWindowVisible(window); }));
    // This run's own toast is clicked next; its click is the only one the page hears of.
    send_away();
    EXPECT_EQ(activator->Activate(L"", launch_of(1).c_str(), nullptr, 0), S_OK);
    ASSERT_TRUE(test::pump_messages_until([&] { return !platform.main->scripts().empty(); }));
    std::vector<std::string> scripts;
    for (const auto& [script, thread] : platform.main->scripts()) scripts.push_back(script);
    EXPECT_EQ(scripts, std::vector<std::string>{"window.dispatchEvent(new CustomEvent('vanto:note-click', { detail: 7 }))"});
}

// The cold start: no shell runs, and Windows starts one for a click in the
// notification centre with the class's LocalServer32 command, "vanto.exe"
// -ToastActivated. The process it starts serves the class, so that COM hands
// the click's caller its class object. (Wine's COM reads classes from the
// machine's key alone, not the user's, so the same command the shell registers
// for the user goes there for this test. vanto.exe goes no further under Wine,
// which has no WebView2 runtime: it says so in a dialog, and is ended here.)
TEST(ToastColdStart, TheCommandWindowsRunsStartsAShellThatServesTheActivatorClass) {
    const std::wstring class_id(toast_activator_class_id());
    auto tests = running_executable_path();
    ASSERT_TRUE(tests.ok());
    const std::wstring shell = tests->substr(0, tests->find_last_of(L'\\') + 1) + L"vanto.exe";
    const std::wstring command = L"\"" + shell + L"\" -ToastActivated";
    const std::wstring key = L"Software\\Classes\\CLSID\\" + class_id + L"\\LocalServer32";
    ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, REG_SZ, command.c_str(),
                                static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    const auto running_shells = [] {
        std::vector<DWORD> found;
        HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE) return found;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
            if (::lstrcmpiW(entry.szExeFile, L"vanto.exe") == 0) found.push_back(entry.th32ProcessID);
        }
        ::CloseHandle(snapshot);
        return found;
    };
    ASSERT_TRUE(running_shells().empty()) << "a shell runs already";

    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    CLSID parsed{};
    ASSERT_EQ(::CLSIDFromString(class_id.c_str(), &parsed), S_OK);
    IClassFactory* factory = nullptr;
    const HRESULT got = ::CoGetClassObject(parsed, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                           reinterpret_cast<void**>(&factory));
    const std::vector<DWORD> started = running_shells();
    if (factory != nullptr) factory->Release();
    for (const DWORD id : started) {
        if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
            ::TerminateProcess(process, 0);
            ::WaitForSingleObject(process, 10000);
            ::CloseHandle(process);
        }
    }
    ::CoUninitialize();
    (void)::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\CLSID\\" + class_id).c_str());
    EXPECT_EQ(got, S_OK) << "the class object of the shell COM started";
    EXPECT_EQ(started.size(), 1u) << "COM started the shell once";
}

}  // namespace
}  // namespace vanto::shell::win32
