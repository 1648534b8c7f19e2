// The single-instance service between real processes: vanto.exe as the second
// launch, a window of this test or the probe as the running instance.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/app_settings.h"
#include "shell/contract/handover.h"
#include "shell/win32/single_instance.h"
#include "win32_test_support.h"

namespace vanto::shell::win32 {
namespace {

using test::narrow;
using test::widen;

// The sender tests talk to the real vanto.exe, so they take the identifier from the settings code
// instead of a literal that could drift from it.
std::string shell_identifier() { return config::build_app_settings(std::nullopt)->identifier; }

TEST(InstanceNames, AreTheIdentifierWithTheirSuffixes) {
    auto names = instance_names("app.vanto.desktop");
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(names->mutex, L"app.vanto.desktop-sim");
    EXPECT_EQ(names->window_class, L"app.vanto.desktop-sic");
    EXPECT_EQ(names->window_title, L"app.vanto.desktop-siw");

    // An identifier that would leave just the suffixes is refused. So is one with a backslash,
    // which Windows reads in a mutex name as the end of a namespace prefix.
    EXPECT_FALSE(instance_names("").ok());
    EXPECT_FALSE(instance_names("Global\\app").ok());  // no other object namespace
}

// `first` has to stay in scope: a named mutex exists as long as a handle to it is open. Both
// claims come from one thread, which can take a mutex it already owns again, so waiting on the
// mutex could not tell them apart.
TEST(InstanceClaim, OnlyTheFirstClaimOwnsTheName) {
    auto names = instance_names("vanto.test.claim");
    ASSERT_TRUE(names.ok());
    auto first = claim_instance(*names);
    ASSERT_TRUE(first.ok());
    EXPECT_FALSE(first->another_instance_runs);
    auto second = claim_instance(*names);
    ASSERT_TRUE(second.ok());
    EXPECT_TRUE(second->another_instance_runs);
}

// The receiving side, in process: what each handover kind leads to.
class HandoverReceiver : public ::testing::Test {
protected:
    // The names are this fixture's own, so no other instance's window or mutex is met. The claim's
    // mutex moves into the host, and each launch the host decodes ends up in received_. A failed
    // ASSERT here keeps the test body from running, so the tests use host_ without a null check.
    void SetUp() override {
        auto names = instance_names("vanto.test.receiver");
        ASSERT_TRUE(names.ok());
        auto claim = claim_instance(*names);
        ASSERT_TRUE(claim.ok());
        auto created = SingleInstanceHost::create(*names, std::move(claim->mutex),
                                                  [this](Launch launch) { received_.push_back(std::move(launch)); });
        ASSERT_TRUE(created.ok()) << created.error().message;
        host_ = std::move(created).value();
    }

    // SendMessageW returns only once the window procedure has answered, so the tests can check
    // received_ straight afterwards. cbData counts embedded NULs but not the string's terminator.
    // The const_cast is there because lpData is not const.
    LRESULT send(ULONG_PTR kind, const std::string& bytes) {
        COPYDATASTRUCT data{};
        data.dwData = kind;
        data.cbData = static_cast<DWORD>(bytes.size());
        data.lpData = const_cast<char*>(bytes.data());
        return ::SendMessageW(host_->window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }

    std::unique_ptr<SingleInstanceHost> host_;
    std::vector<Launch> received_;
};

TEST_F(HandoverReceiver, HandlesBothKnownKindsAndAnswersOne) {
    using namespace std::string_literals;
    struct Case {
        ULONG_PTR kind;
        std::string bytes;
        std::string working_directory;
        std::vector<std::string> args;
    };
    // Kind 1543 splits at NUL: the first field is the working directory, the rest are the
    // arguments. Percent escapes stay as sent, and the stray byte FF becomes U+FFFD (EF BF BD)
    // while the valid é beside it is kept. Kind 1542 splits at "|" and ends at the first NUL, so
    // "ignored|after" is dropped; with no "|" at all there is a directory and no arguments. The s
    // suffix keeps the literals from ending at their first NUL.
    const Case cases[] = {
        {1543, "C:\\work\0C:\\vanto.exe\0vanto://auth?code=a%20b\0two words"s, "C:\\work",
         {"C:\\vanto.exe", "vanto://auth?code=a%20b", "two words"}},
        {1543, "C:\\w\0C:\\vanto.exe\0caf\xc3\xa9 \xff!"s, "C:\\w", {"C:\\vanto.exe", "caf\xc3\xa9 \xef\xbf\xbd!"}},
        {1542, "C:\\old|C:\\vanto.exe|vanto://x\0ignored|after"s, "C:\\old", {"C:\\vanto.exe", "vanto://x"}},
        {1542, "C:\\only"s, "C:\\only", {}},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that a size of 1 means this message produced exactly one
        // launch.
        received_.clear();
        EXPECT_EQ(send(c.kind, c.bytes), 1);
        ASSERT_EQ(received_.size(), 1u);
        EXPECT_EQ(received_[0].working_directory, c.working_directory);
        EXPECT_EQ(received_[0].args, c.args);
    }
}

TEST_F(HandoverReceiver, IgnoresOtherKindsAndBrokenMessages) {
    // The data has the layout of a good 1543 message, so the kind alone must cause the refusal.
    // The length 5 is spelled out because the literal contains a NUL.
    EXPECT_EQ(send(1544, std::string("C:\\\0x", 5)), 0);
    EXPECT_EQ(send(0, "C:\\"), 0);
    // The low 32 bits are 1543: a receiver that narrowed dwData to a DWORD would wrongly accept
    // this one.
    EXPECT_EQ(send(ULONG_PTR{1543} + (ULONG_PTR{1} << 32), "C:\\"), 0);
    // A known kind that claims 16 bytes but brings no pointer must be answered with 0, not read.
    COPYDATASTRUCT no_data{1543, 16, nullptr};
    EXPECT_EQ(::SendMessageW(host_->window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&no_data)), 0);
    EXPECT_TRUE(received_.empty());
}

// A stand-in for a running instance that keeps the raw message it is sent.
class RawInstance {
public:
    // Takes the mutex and opens no window, which is the state of an instance that is still
    // starting: a launch learns that another one runs but finds nobody to send to until
    // open_window().
    explicit RawInstance(const InstanceNames& names) : names_(names) {
        mutex_.reset(::CreateMutexW(nullptr, TRUE, names.mutex.c_str()));
    }

    void open_window() {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = &RawInstance::procedure;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = names_.window_class.c_str();
        // The class must be registered before CreateWindowExW can name it. The window is never
        // made visible, yet FindWindowW still finds it by class and title.
        class_ = UniqueWindowClass(::RegisterClassExW(&window_class), window_class.hInstance);
        window_.reset(::CreateWindowExW(0, names_.window_class.c_str(), names_.window_title.c_str(), WS_OVERLAPPED,
                                        0, 0, 0, 0, nullptr, nullptr, window_class.hInstance, nullptr));
        ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    // The count covers all messages, while kind and bytes keep only the latest one.
    int messages = 0;
    ULONG_PTR kind = 0;
    std::string bytes;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        // The pointer is stored after CreateWindowExW returns, so messages sent during creation
        // see null here and go to DefWindowProcW.
        auto* self = reinterpret_cast<RawInstance*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_COPYDATA && self != nullptr) {
            const auto& data = *reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            ++self->messages;
            self->kind = data.dwData;
            // Copied, because the sender's data is valid only while this message is being handled.
            self->bytes.assign(static_cast<const char*>(data.lpData), data.cbData);
            return 1;
        }
        return ::DefWindowProcW(window, message, wparam, lparam);
    }

    // Members are destroyed from the last to the first: the window goes before its class, which
    // cannot be unregistered while a window of it exists, and the mutex goes last.
    InstanceNames names_;
    UniqueHandle mutex_;
    UniqueWindowClass class_;
    UniqueWindow window_;
};

// Works under the names vanto.exe itself uses. Each launch is started in a fresh temporary folder,
// which then shows up as the working directory in the message.
class HandoverSender : public ::testing::Test {
protected:
    void SetUp() override {
        auto found = instance_names(shell_identifier());
        ASSERT_TRUE(found.ok());
        names_ = *found;
        folder_ = test::make_temporary_folder();
    }
    InstanceNames names_;
    std::wstring folder_;
    const std::wstring vanto_ = test::sibling_path(L"vanto.exe");
};

TEST_F(HandoverSender, SendsItsLaunchAsOneMessageAndExitsZero) {
    RawInstance running(names_);
    running.open_window();
    const std::string link = "vanto://auth?code=r\xc3\xa9sum\xc3\xa9";
    // The window belongs to this thread, so the message from the other process can arrive only
    // while run_process lets the thread handle messages. The é in the link checks that UTF-8
    // survives the trip through a UTF-16 command line.
    const test::ProcessEnd end = test::run_process(vanto_, {widen(link), L"two words"}, folder_);
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.exit_code, 0u);
    EXPECT_EQ(end.standard_error, "");
    EXPECT_EQ(running.messages, 1);
    EXPECT_EQ(running.kind, 1543u);
    using namespace std::string_literals;
    // The fields are separated by NULs, with none after the last.
    EXPECT_EQ(running.bytes, narrow(folder_) + "\0"s + narrow(vanto_) + "\0"s + link + "\0two words"s);
}

TEST_F(HandoverSender, GivesUpAfterFortyLooksAndExitsZero) {
    RawInstance starting(names_);  // owns the mutex, has no window yet
    const test::ProcessEnd end = test::run_process(vanto_, {L"vanto://auth?code=lost"}, folder_);
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.exit_code, 0u);
    EXPECT_EQ(end.standard_error, "");
    EXPECT_EQ(starting.messages, 0);
    // Forty looks 25 ms apart: about a second of looking before giving up.
    EXPECT_GE(end.elapsed_ms, 900u);
}

// The running instance's window appears only after the launch has looked and
// missed it: the launch looks again and hands over. The window is opened
// between two looks, so the path is taken however slowly the process starts.
TEST_F(HandoverSender, KeepsLookingForAWindowThatAppearsLate) {
    RawInstance starting(names_);
    struct Looks {
        RawInstance* instance;
        int missed = 0;
    } looks{&starting};
    HandoverTiming timing;
    // The hook is a plain function pointer, so the lambda captures nothing and gets its state
    // through missed_look_context. The first look misses, the second misses and opens the window,
    // and the third finds it, which is why missed must stop at 2.
    timing.missed_look = [](void* context) {
        auto& seen = *static_cast<Looks*>(context);
        if (++seen.missed == 2) seen.instance->open_window();
    };
    timing.missed_look_context = &looks;
    const Launch launch{{"C:\\vanto.exe", "vanto://auth?code=late"}, "C:\\work"};
    EXPECT_EQ(send_handover(names_, launch, timing), HandoverOutcome::delivered);
    EXPECT_EQ(looks.missed, 2);
    EXPECT_EQ(starting.messages, 1);
    EXPECT_EQ(starting.kind, 1543u);
    using namespace std::string_literals;
    EXPECT_EQ(starting.bytes, "C:\\work\0C:\\vanto.exe\0vanto://auth?code=late"s);
}

// Both sides ours: the probe runs as the instance and records what its
// single-instance service decoded; closing its window ends it with status 0.
TEST_F(HandoverSender, ReachesTheRunningInstancesService) {
    const std::wstring record = folder_ + L"\\handovers.txt";
    test::ProcessRun host =
        test::start_process(test::sibling_path(L"vanto_win32_probe.exe"), {L"host", widen(shell_identifier()), record});
    ASSERT_TRUE(host.process);
    HWND host_window = nullptr;
    // The launch must not start before the probe is up, or it would find no instance to hand over
    // to.
    ASSERT_TRUE(test::pump_messages_until(
        [&] { return (host_window = ::FindWindowW(nullptr, L"vanto-probe")) != nullptr; }, 20000));
    ASSERT_NE(::FindWindowW(names_.window_class.c_str(), names_.window_title.c_str()), nullptr);

    const test::ProcessEnd second = test::run_process(vanto_, {L"VANTO://auth?code=1"}, folder_);
    EXPECT_EQ(second.exit_code, 0u);
    const Launch expected{{narrow(vanto_), "VANTO://auth?code=1"}, narrow(folder_)};
    std::string expected_hex;
    // The record is one line of lower-case hex, two digits a byte: 0x43 ("C") gives "43".
    // Comparing the whole file also shows that only one handover arrived and that the upper-case
    // scheme was left as typed.
    for (std::uint8_t byte : encode_handover(expected)) {
        static const char digits[] = "0123456789abcdef";
        expected_hex += {digits[byte >> 4], digits[byte & 15]};
    }
    EXPECT_EQ(test::read_file(record), expected_hex + "\n");

    ::PostMessageW(host_window, WM_CLOSE, 0, 0);
    const test::ProcessEnd host_end = test::wait_for_process(host);
    EXPECT_TRUE(host_end.ended);
    EXPECT_EQ(host_end.exit_code, 0u);
}

}  // namespace
}  // namespace vanto::shell::win32
