/*
 * Covers permission requests from the policy to the kept answer. decide_permission gives the rule
 * for a kind, requester and activation; PermissionDesk applies answers over a run. submit()
 * settles a request at once or returns nullopt and lets it wait, prompt_to_show() opens a prompt
 * for a waiting one, and answer() settles what the user decided. Allows for the service's own
 * origin go to the state entries, from which the next desk starts.
 */
#include "shell/rules/permission_desk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vanto::shell {
namespace {

const std::string kService = "https://vanto.example";
const std::string kMeet = "https://meet.example";

// One row per kind. Each string answers for the requesters in the order
// service top-level, service frame, delegated frame, other frame: first
// without the user's activation, then with it. A = allow, Q = ask (a question
// for the user), N = deny, G = allowed only while a camera or microphone grant is held.
struct TableRow {
    CapabilityKind kind;
    std::string_view without_activation;
    std::string_view with_activation;
};

// Example: clipboard_read is NNNN without activation and AANN with it, so the service's page and
// frames may read after a user's action and a delegated frame may not. The last column is N in
// every row: a frame that is neither the service's nor delegated gets nothing.
constexpr TableRow kTable[] = {
    {CapabilityKind::camera, "QQQN", "QQQN"},
    {CapabilityKind::microphone, "QQQN", "QQQN"},
    {CapabilityKind::camera_and_microphone, "QQQN", "QQQN"},
    {CapabilityKind::display_capture, "QQQN", "QQQN"},
    {CapabilityKind::geolocation, "QQNN", "QQNN"},
    {CapabilityKind::clipboard_read, "NNNN", "AANN"},
    {CapabilityKind::notifications, "ANNN", "ANNN"},
    {CapabilityKind::pointer_lock, "NNNN", "AANN"},
    {CapabilityKind::fullscreen, "NNNN", "AANN"},
    {CapabilityKind::device_info, "GGGN", "GGGN"},
    {CapabilityKind::other, "NNNN", "NNNN"},
};

// The order must match the letters in kTable, because the test pairs both by index.
constexpr Requester kRequesters[] = {Requester::service_top_level, Requester::service_frame,
                                     Requester::delegated_frame, Requester::other_frame};

PermissionRule rule_of(char mark) {
    switch (mark) {
    case 'A': return PermissionRule::allow;
    case 'Q': return PermissionRule::ask;
    case 'G': return PermissionRule::follow_capture_grant;
    case 'N': return PermissionRule::deny;
    }
    // A mistyped letter fails the test instead of passing for a deny.
    ADD_FAILURE() << "no rule is marked " << mark;
    return PermissionRule::deny;
}

// Eleven kinds, two activation states and four requesters make 88 decisions, each checked by its
// own EXPECT so that one failure does not hide the others.
TEST(PermissionPolicy, EveryKindRequesterAndActivation) {
    for (const TableRow& row : kTable) {
        for (const bool activation : {false, true}) {
            const std::string_view marks = activation ? row.with_activation : row.without_activation;
            for (std::size_t i = 0; i < std::size(kRequesters); ++i) {
                EXPECT_EQ(decide_permission(row.kind, kRequesters[i], activation), rule_of(marks[i]))
                    << "kind " << static_cast<int>(row.kind) << ", requester " << i << ", activation " << activation;
            }
        }
    }
}

// The defaults describe the service's own top-level page, so a test spells out the origin and
// requester only where they differ.
PermissionQuestion asked(CapabilityKind kind, std::string origin = kService,
                         Requester requester = Requester::service_top_level) {
    return PermissionQuestion{kind, requester, std::move(origin), false};
}

// A frame of the service's own origin is named by the product alone. Another origin comes first,
// with the product as its surroundings; an opaque origin, which serialises as "null", has no name
// to show and becomes "A frame".
TEST(PermissionPrompt, NamesTheProductAndAnyOtherOrigin) {
    const std::pair<PermissionQuestion, std::string> cases[] = {
        {asked(CapabilityKind::microphone), "VANTO wants to use your microphone."},
        {asked(CapabilityKind::camera), "VANTO wants to use your camera."},
        {asked(CapabilityKind::camera_and_microphone), "VANTO wants to use your camera and microphone."},
        {asked(CapabilityKind::display_capture), "VANTO wants to share your screen."},
        {asked(CapabilityKind::geolocation, kService, Requester::service_frame), "VANTO wants to know your location."},
        {asked(CapabilityKind::microphone, kMeet, Requester::delegated_frame),
         "https://meet.example, inside VANTO, wants to use your microphone."},
        {asked(CapabilityKind::camera, "null", Requester::delegated_frame),
         "A frame, inside VANTO, wants to use your camera."},
    };
    for (const auto& [question, text] : cases) EXPECT_EQ(permission_prompt_text("VANTO", kService, question), text);
}

class PermissionDeskTest : public ::testing::Test {
protected:
    // A desk for a run that starts from what the state file holds now, and stores its kept answers there.
    PermissionDesk desk_for_a_run() {
        // The callback writes to the fixture's state, so a test can compare state straight after
        // answer(), and a second desk made from it stands for a restart.
        return PermissionDesk("VANTO", kService, kept_answers_from(state),
                              [this](const std::set<KeptAnswer>& kept) { store_kept_answers(state, kept); });
    }
    // The state file's entries, the window's among them.
    StateEntries state{{"window.width", "1280"}, {"zoom", "1.25"}};
};

TEST_F(PermissionDeskTest, AllowIsKeptAcrossRestartsAndBlockOnlyForTheRun) {
    auto first = desk_for_a_run();
    EXPECT_EQ(first.submit(1, asked(CapabilityKind::microphone)), std::nullopt);
    EXPECT_EQ(first.prompt_to_show(), "VANTO wants to use your microphone.");
    EXPECT_EQ(first.answer(PromptAnswer::allow), (std::vector<PermissionDesk::Settled>{{1, true}}));
    // The key names the kind and the value the origin; the window's entries stay untouched beside
    // it.
    const StateEntries after_allow{
        {"permission.allow.microphone", kService}, {"window.width", "1280"}, {"zoom", "1.25"}};
    EXPECT_EQ(state, after_allow);
    // The kept Allow settles the request at once, so nothing waits and no prompt is due.
    EXPECT_EQ(first.submit(2, asked(CapabilityKind::microphone)), true);
    EXPECT_EQ(first.submit(3, asked(CapabilityKind::camera)), std::nullopt);
    EXPECT_EQ(first.prompt_to_show(), "VANTO wants to use your camera.");
    EXPECT_EQ(first.answer(PromptAnswer::block), (std::vector<PermissionDesk::Settled>{{3, false}}));
    EXPECT_EQ(first.submit(4, asked(CapabilityKind::camera)), false);
    // The microphone is allowed but the camera blocked, and one blocked half is enough to deny the
    // pair without asking.
    EXPECT_EQ(first.submit(5, asked(CapabilityKind::camera_and_microphone)), false);
    // The Block of the camera has left no trace in the state.
    EXPECT_EQ(state, after_allow);

    // The next run: the Allow holds without a prompt, the Block is gone.
    auto second = desk_for_a_run();
    EXPECT_EQ(second.submit(6, asked(CapabilityKind::microphone)), true);
    EXPECT_FALSE(second.prompt_to_show());
    // The camera was blocked in the first run, yet here it is asked again.
    EXPECT_EQ(second.submit(7, asked(CapabilityKind::camera)), std::nullopt);
    EXPECT_TRUE(second.prompt_to_show());
    // A grant for devices' labels follows the capture grant of the same origin.
    EXPECT_EQ(second.submit(8, asked(CapabilityKind::device_info)), true);
    // Settled at once although the camera prompt is still open: device_info follows a grant and is
    // never a question. This origin holds no capture grant, so the answer is no.
    EXPECT_EQ(second.submit(9, asked(CapabilityKind::device_info, kMeet, Requester::delegated_frame)), false);
}

TEST_F(PermissionDeskTest, AnotherOriginsAllowLastsTheRunAndScreensAreAskedEveryTime) {
    auto desk = desk_for_a_run();
    const auto meet = asked(CapabilityKind::camera, kMeet, Requester::delegated_frame);
    EXPECT_EQ(desk.submit(1, meet), std::nullopt);
    EXPECT_EQ(desk.prompt_to_show(), "https://meet.example, inside VANTO, wants to use your camera.");
    EXPECT_EQ(desk.answer(PromptAnswer::allow), (std::vector<PermissionDesk::Settled>{{1, true}}));
    // The answer is remembered in the desk itself, though the state holds nothing of it.
    EXPECT_EQ(desk.submit(2, meet), true);
    EXPECT_TRUE(kept_answers_from(state).empty());  // nothing kept for another origin
    // The service's own camera is its own question.
    EXPECT_EQ(desk.submit(3, asked(CapabilityKind::camera)), std::nullopt);
    EXPECT_EQ(desk.answer(PromptAnswer::allow).size(), 0u);  // no prompt open yet: nothing answered
    ASSERT_TRUE(desk.prompt_to_show());
    EXPECT_EQ(desk.answer(PromptAnswer::allow), (std::vector<PermissionDesk::Settled>{{3, true}}));

    // Allow comes twice in a row: had the first been remembered, the second submit would return
    // true instead of nullopt. Request 4 can be used again each round because the round before has
    // settled it.
    for (const PromptAnswer answer : {PromptAnswer::allow, PromptAnswer::allow, PromptAnswer::block}) {
        EXPECT_EQ(desk.submit(4, asked(CapabilityKind::display_capture)), std::nullopt);
        ASSERT_EQ(desk.prompt_to_show(), "VANTO wants to share your screen.");
        EXPECT_EQ(desk.answer(answer), (std::vector<PermissionDesk::Settled>{{4, answer == PromptAnswer::allow}}));
    }
    // Of all the Allows above only the service's camera is stored, neither the other origin's
    // camera nor the screen.
    EXPECT_EQ(kept_answers_from(state), (std::set<KeptAnswer>{{kService, CapabilityKind::camera}}));
}

TEST_F(PermissionDeskTest, OnePromptAtATimeAndAnAnswerSettlesTheRequestsItDecides) {
    auto desk = desk_for_a_run();
    EXPECT_EQ(desk.submit(1, asked(CapabilityKind::camera_and_microphone)), std::nullopt);
    EXPECT_EQ(desk.submit(2, asked(CapabilityKind::microphone)), std::nullopt);
    EXPECT_EQ(desk.submit(3, asked(CapabilityKind::geolocation)), std::nullopt);
    EXPECT_EQ(desk.submit(4, asked(CapabilityKind::camera)), std::nullopt);
    EXPECT_EQ(desk.prompt_to_show(), "VANTO wants to use your camera and microphone.");
    EXPECT_FALSE(desk.prompt_to_show());  // already open
    // The id of the request whose prompt is open.
    EXPECT_EQ(desk.prompted(), 1u);
    // Allowing camera and microphone also covers the waiting requests 2 and 4, which ask for one
    // of the two. Request 3 asks for the location and keeps waiting, to be prompted next.
    EXPECT_EQ(desk.answer(PromptAnswer::allow),
              (std::vector<PermissionDesk::Settled>{{1, true}, {2, true}, {4, true}}));
    EXPECT_EQ(desk.prompt_to_show(), "VANTO wants to know your location.");
    // The engine withdrew the prompted request: the prompt closes unanswered.
    EXPECT_TRUE(desk.withdraw(3));
    EXPECT_FALSE(desk.prompt_open());
    // An answer that arrives after the withdrawal has no request left to settle.
    EXPECT_TRUE(desk.answer(PromptAnswer::allow).empty());

    // Closing the prompt unanswered was no decision, so the location is asked again.
    EXPECT_EQ(desk.submit(5, asked(CapabilityKind::geolocation)), std::nullopt);
    EXPECT_EQ(desk.submit(6, asked(CapabilityKind::display_capture)), std::nullopt);
    EXPECT_FALSE(desk.withdraw(6));  // waiting, not prompted
    EXPECT_TRUE(desk.prompt_to_show());
    // Request 6 was withdrawn before, so only 5 is left to deny.
    EXPECT_EQ(desk.deny_all(), (std::vector<PermissionDesk::Settled>{{5, false}}));
    EXPECT_FALSE(desk.prompt_open());
}

TEST(KeptAnswers, ReadBackWhatWasStoredAndSkipWhatIsDamaged) {
    const std::set<KeptAnswer> kept{{kService, CapabilityKind::camera}, {kService, CapabilityKind::geolocation}};
    // The microphone entry is not in kept and must disappear: storing replaces the whole set of
    // answers rather than adding to it, and leaves other entries alone.
    StateEntries entries{{"permission.allow.microphone", kService}, {"window.maximized", "1"}};
    store_kept_answers(entries, kept);
    EXPECT_EQ(entries, (StateEntries{{"permission.allow.camera", kService},
                                     {"permission.allow.geolocation", kService},
                                     {"window.maximized", "1"}}));
    EXPECT_EQ(kept_answers_from(entries), kept);
    // After the first, valid entry come a kind that is not known, a value that is no origin, a key
    // that is not an allow, and a key without a kind. Each is skipped by itself, and the valid one
    // is still read.
    const StateEntries damaged{{"permission.allow.camera", kService},
                               {"permission.allow.screen", kService},
                               {"permission.allow.microphone", "not an origin"},
                               {"permission.deny.geolocation", kService},
                               {"permission.allow.", kService}};
    EXPECT_EQ(kept_answers_from(damaged), (std::set<KeptAnswer>{{kService, CapabilityKind::camera}}));
    // Another service's answers do not carry over into this one.
    PermissionDesk desk("VANTO", kService, {{"https://other.example", CapabilityKind::camera}}, nullptr);
    // The desk was given an Allow for this very origin and kind, but it still asks, because only
    // answers for its own service are taken over.
    EXPECT_EQ(desk.submit(1, asked(CapabilityKind::camera, "https://other.example", Requester::delegated_frame)),
              std::nullopt);
    EXPECT_TRUE(desk.kept_answers().empty());
}

}  // namespace
}  // namespace vanto::shell
