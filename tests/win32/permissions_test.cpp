// The shell on the stand-in engine (web_view_shell.h): permission requests of the page and its frames, and screen
// capture.

#include "web_view_shell.h"

namespace vanto::shell::win32 {
namespace {

// The shell's state file, beside the engine's data, where the answers are kept between runs.
std::wstring state_file_of(const std::string& identifier) {
    // The path is copied into file before the shell's buffer is released, and the buffer must go
    // back through CoTaskMemFree. Starting from null keeps both the test for a path and the
    // release valid if the call fails to supply one.
    PWSTR local = nullptr;
    (void)::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local);
    std::wstring file = std::wstring(local != nullptr ? local : L"") + L"\\" + wide(identifier) + L"\\state";
    ::CoTaskMemFree(local);
    return file;
}

// The rows run in order against one shell, so earlier answers decide later ones. The Block in row
// 0 makes row 1 a denial without a prompt, and the Allow in row 2 lets row 3 through although the
// user would now block. Moving or inserting a row can change what the rows after it should expect.
TEST_F(WebViewShell, PermissionRequestsFollowTheTableAndAskWithADeferral) {
    // Cleared before the shell is built: a camera Allow left from an earlier run could answer row
    // 2 without the prompt it expects.
    const std::wstring kept = state_file_of(settings_.identifier);
    ::DeleteFileW(kept.c_str());
    build();
    // An address with a path, while the kept answers checked at the end are filed under service_
    // itself.
    const std::wstring service = wide(service_) + L"/app";
    const std::wstring meet = L"https://meet.example/call";
    struct Case {
        std::wstring uri;
        COREWEBVIEW2_PERMISSION_KIND kind;
        // Decides the two clipboard rows: with a user's action the read is allowed, without one it
        // is denied, and neither prompts.
        bool user_initiated;
        // What the user would answer if asked. In the rows without a prompt this is the opposite
        // of the expected state, except for the allowed clipboard read, so a decision wrongly left
        // to the user shows up in the state too.
        PromptAnswer user;
        std::wstring prompt;  // empty: answered without one
        COREWEBVIEW2_PERMISSION_STATE state;
    };
    constexpr auto allow = COREWEBVIEW2_PERMISSION_STATE_ALLOW;
    constexpr auto deny = COREWEBVIEW2_PERMISSION_STATE_DENY;
    const Case cases[] = {
        {service, COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, false, PromptAnswer::block,
         L"VANTO wants to use your microphone.", deny},
        // A Block holds for the run; an Allow is kept.
        {service, COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, true, PromptAnswer::allow, L"", deny},
        {service, COREWEBVIEW2_PERMISSION_KIND_CAMERA, false, PromptAnswer::allow, L"VANTO wants to use your camera.",
         allow},
        {service, COREWEBVIEW2_PERMISSION_KIND_CAMERA, false, PromptAnswer::block, L"", allow},
        // The web view's own event is the top-level document's: a document of another origin there is no service's.
        {meet, COREWEBVIEW2_PERMISSION_KIND_CAMERA, false, PromptAnswer::allow, L"", deny},
        {service, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, false, PromptAnswer::allow,
         L"VANTO wants to know your location.", allow},
        {meet, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, false, PromptAnswer::allow, L"", deny},
        {service, COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, true, PromptAnswer::allow, L"", allow},
        {service, COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, false, PromptAnswer::allow, L"", deny},
        {service, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, false, PromptAnswer::block, L"", allow},
        {meet, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, true, PromptAnswer::allow, L"", deny},
        {service, COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES, true, PromptAnswer::allow, L"", deny},
        {service, COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS, true, PromptAnswer::allow, L"", deny},
    };
    int index = 0;
    for (const Case& c : cases) {
        prompt_answer_ = c.user;
        // prompts_ grows over the whole test, so each case is judged by how much it adds.
        const std::size_t prompts_before = prompts_.size();
        const auto outcome = engine_.request_permission(c.uri, c.kind, c.user_initiated);
        EXPECT_TRUE(outcome.raised) << index;
        EXPECT_TRUE(outcome.answered) << index;
        // A deferral goes with a prompt and only then: it keeps the request open while the user
        // decides, and an immediate answer needs none.
        EXPECT_EQ(outcome.deferred, !c.prompt.empty()) << index;
        EXPECT_EQ(outcome.state, c.state) << index;
        // The engine must not remember the answer itself, or it could settle later requests from
        // its profile without raising the event to the shell.
        EXPECT_FALSE(outcome.saves_in_profile) << index;
        // Fatal, because back() below would otherwise read an earlier case's prompt or an empty
        // list.
        ASSERT_EQ(prompts_.size(), prompts_before + (c.prompt.empty() ? 0 : 1)) << index;
        if (!c.prompt.empty()) {
            EXPECT_EQ(prompts_.back(), c.prompt) << index;
        }
        ++index;
    }
    // Checked once after the loop, over the dialogs of all cases: each belongs to the shell's
    // window and runs on its UI thread.
    for (const HWND owner : dialog_owners_) EXPECT_EQ(owner, handle());
    for (const DWORD thread : dialog_threads_) EXPECT_EQ(thread, ui_thread_);
    // Only the Allows given at a prompt are on file. The microphone's Block is missing, and so are
    // the clipboard and notification grants, which were made without asking.
    EXPECT_EQ(kept_answers_from(read_state_file(kept)),
              (std::set<KeptAnswer>{{service_, CapabilityKind::camera}, {service_, CapabilityKind::geolocation}}));
    ::DeleteFileW(kept.c_str());
}

TEST_F(WebViewShell, FramesRequestsAreJudgedAsFramesOnTheirOwnEventsAndTheWebViewsIsTheTopDocuments) {
    const std::wstring kept = state_file_of(settings_.identifier);
    ::DeleteFileW(kept.c_str());
    build();
    const int same = engine_.create_frame(L"notes");
    const int meet = engine_.create_frame(L"meet");
    const std::wstring service = wide(service_) + L"/app";
    const std::wstring other = L"https://meet.example/call";
    constexpr auto allow = COREWEBVIEW2_PERMISSION_STATE_ALLOW;
    constexpr auto deny = COREWEBVIEW2_PERMISSION_STATE_DENY;
    struct Case {
        std::optional<int> frame;  // none: the top-level document
        std::wstring uri;
        COREWEBVIEW2_PERMISSION_KIND kind;
        PromptAnswer user;
        std::wstring prompt;  // empty: answered without one
        COREWEBVIEW2_PERMISSION_STATE state;
    };
    // The service's microphone is blocked in row 2, yet row 5 prompts for the microphone again,
    // because an answer belongs to the origin that asked.
    const Case cases[] = {
        // The engine's notification permission is the top-level document's only: a frame of the service's own
        // origin is told apart from it.
        {std::nullopt, service, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, PromptAnswer::block, L"", allow},
        {same, service, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, PromptAnswer::allow, L"", deny},
        {same, service, COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, PromptAnswer::block,
         L"VANTO wants to use your microphone.", deny},
        {meet, other, COREWEBVIEW2_PERMISSION_KIND_CAMERA, PromptAnswer::allow,
         L"https://meet.example, inside VANTO, wants to use your camera.", allow},
        {meet, other, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, PromptAnswer::allow, L"", deny},
        // A frame inside the service's frame asks through it.
        {same, other, COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, PromptAnswer::block,
         L"https://meet.example, inside VANTO, wants to use your microphone.", deny},
    };
    int index = 0;
    for (const Case& c : cases) {
        prompt_answer_ = c.user;
        const std::size_t prompts_before = prompts_.size();
        const auto outcome = engine_.request_permission_in(c.frame, c.uri, c.kind, false);
        EXPECT_TRUE(outcome.answered) << index;
        EXPECT_EQ(outcome.state, c.state) << index;
        EXPECT_EQ(outcome.deferred, !c.prompt.empty()) << index;
        // A frame's request is handled on the frame's event and never reaches the web view's.
        EXPECT_EQ(outcome.events.frame, c.frame.has_value()) << index;
        // With the check above, exactly one of the two events is raised for each request.
        EXPECT_EQ(outcome.events.web_view, !c.frame.has_value()) << index;
        ASSERT_EQ(prompts_.size(), prompts_before + (c.prompt.empty() ? 0 : 1)) << index;
        if (!c.prompt.empty()) {
            EXPECT_EQ(prompts_.back(), c.prompt) << index;
        }
        ++index;
    }
    // A frame that goes away is let go.
    EXPECT_EQ(engine_.frame_handlers(meet), 2);
    // The count for meet falls from 2 to 0 while same keeps its 2, so the handlers are released
    // for each frame separately.
    engine_.destroy_frame(meet);
    EXPECT_EQ(engine_.frame_handlers(meet), 0);
    EXPECT_EQ(engine_.frame_handlers(same), 2);
    ::DeleteFileW(kept.c_str());
}

// No state file is cleared here, since capture answers are not carried over. A Block is not
// remembered either: row 1 blocks and row 2 prompts again, unlike the microphone in the first
// test.
TEST_F(WebViewShell, ScreenCaptureIsAskedEveryTimeWithADeferralAndABlockCancelsIt) {
    build();
    const int meet = engine_.create_frame(L"meet");
    const std::wstring service = wide(service_) + L"/app";
    const std::wstring other = L"https://meet.example/call";
    struct Case {
        std::optional<int> frame;
        std::wstring uri;
        PromptAnswer user;
        std::wstring prompt;  // empty: refused without one
        // True both for a Block at the prompt and for a refusal without one; the prompt field
        // tells the two apart.
        bool cancelled;
    };
    // The same foreign address is treated in two ways: inside a frame it gets a prompt that names
    // it, but as the top-level document it is refused unasked, even though the user would allow
    // it.
    const Case cases[] = {
        {std::nullopt, service, PromptAnswer::allow, L"VANTO wants to share your screen.", false},
        // An Allow is not kept: the next capture is asked about again.
        {std::nullopt, service, PromptAnswer::block, L"VANTO wants to share your screen.", true},
        {std::nullopt, service, PromptAnswer::allow, L"VANTO wants to share your screen.", false},
        {meet, other, PromptAnswer::allow, L"https://meet.example, inside VANTO, wants to share your screen.", false},
        {meet, other, PromptAnswer::block, L"https://meet.example, inside VANTO, wants to share your screen.", true},
        {std::nullopt, other, PromptAnswer::allow, L"", true},
    };
    int index = 0;
    for (const Case& c : cases) {
        prompt_answer_ = c.user;
        const std::size_t prompts_before = prompts_.size();
        const auto outcome = engine_.start_screen_capture(c.frame, c.uri);
        EXPECT_TRUE(outcome.answered) << index;
        EXPECT_EQ(outcome.cancelled, c.cancelled) << index;
        // As with permissions, the capture is deferred only while a prompt is open; the unasked
        // refusal in the last row is immediate.
        EXPECT_EQ(outcome.deferred, !c.prompt.empty()) << index;
        EXPECT_EQ(outcome.raised.frame, c.frame.has_value()) << index;
        EXPECT_EQ(outcome.raised.web_view, !c.frame.has_value()) << index;
        ASSERT_EQ(prompts_.size(), prompts_before + (c.prompt.empty() ? 0 : 1)) << index;
        if (!c.prompt.empty()) {
            EXPECT_EQ(prompts_.back(), c.prompt) << index;
        }
        ++index;
    }
    for (const HWND owner : dialog_owners_) EXPECT_EQ(owner, handle());
}

}  // namespace
}  // namespace vanto::shell::win32
