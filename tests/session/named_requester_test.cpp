/*
 * Plays short scripts of events to check whom a permission request is attributed to when the
 * engine reports only its kind. Documents announce their calls into RequesterNamings, and a
 * settled call takes its announcement out again. When a request comes, named_requester picks the
 * asker from what is still live, PageSession turns that into a question, and PermissionDesk
 * grants, denies or prompts. The expected outcome is the desk's answer or the exact prompt text,
 * so a wrong attribution shows up as the wrong name in the prompt.
 */
#include "shell/session/named_requester.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "shell/rules/permission_desk.h"
#include "support/in_memory_engine.h"

namespace vanto::shell {
namespace {

using std::chrono::milliseconds;

constexpr const char* kService = "https://vanto.app";
constexpr const char* kAd = "https://ads.example";
constexpr const char* kMeet = "https://meet.example";

// What the window sees, in order: a document's naming of its next call, the engine's answer to a call reaching the
// document (the script's report), or a request of the engine's and what the shell makes of it.
struct Step {
    enum { named, settled, request } what;
    CapabilityKind kind;
    const char* origin = nullptr;   // named, settled
    const char* document = nullptr;  // named, settled
    // Calls are numbered within each document, so an ad's call 1 and the service's call 1 are
    // different calls. Only origin, document and number together identify one.
    std::uint64_t call = 0;          // named, settled
    const char* outcome = nullptr;   // request: "granted", "denied", or the prompt's text
};

Step named(const char* origin, const char* document, std::uint64_t call, CapabilityKind kind) {
    return {Step::named, kind, origin, document, call};
}
// The kind is a filler here: play() passes only origin, document and call to settled().
Step settled(const char* origin, const char* document, std::uint64_t call) {
    return {Step::settled, CapabilityKind::other, origin, document, call};
}
// Carries no origin or document, because the asker has to be worked out from the namings noted
// before it.
Step request(CapabilityKind kind, const char* outcome) { return {Step::request, kind, nullptr, nullptr, 0, outcome}; }

struct Scenario {
    const char* name;
    // Answers the desk starts with. With {kService, kMic} a microphone request surely from the
    // service is granted without a prompt.
    std::set<KeptAnswer> kept;
    std::vector<Step> steps;
};

constexpr auto kGeo = CapabilityKind::geolocation;
constexpr auto kMic = CapabilityKind::microphone;
const char* const kLocationAsked = "VANTO wants to know your location.";
const char* const kMicrophoneAsked = "VANTO wants to use your microphone.";
const char* const kMeetMicrophoneAsked = "https://meet.example, inside VANTO, wants to use your microphone.";
const char* const kAdMicrophoneAsked = "https://ads.example, inside VANTO, wants to use your microphone.";

class NamedRequesterTest : public testing::Test {
protected:
    // The service's page has to be at the top before any scenario runs: with another page there,
    // the session would class even the service's own request as another frame's.
    NamedRequesterTest() {
        session.start();
        engine.show("https://vanto.app/inbox");
        session.committed("https://vanto.app/inbox");
    }

    // Plays the scenario as the window shell's adapter does, one request after another.
    void play(const Scenario& scenario) {
        // Namings and desk are new for each scenario, so nothing left live in one can affect the
        // next. The session is shared by all scenarios of a test.
        RequesterNamings namings;
        PermissionDesk desk("VANTO", kService, scenario.kept, nullptr);
        PermissionDesk::Ticket ticket = 0;
        for (const Step& step : scenario.steps) {
            // Time moves only with requests: steps before the first request happen at 0 ms, those
            // between the first and the second at 100 ms.
            const auto now = milliseconds(ticket * 100);
            switch (step.what) {
            case Step::named:
                // The fifth value is true only for the document called "service", so
                // "service-frame" counts as a different kind of document of the same origin. The
                // string_view compares text, where two bare pointers would compare addresses.
                namings.note(Naming{step.kind, step.origin, step.document, step.call,
                                    std::string_view(step.document) == "service", true, now});
                break;
            case Step::settled: namings.settled(step.origin, step.document, step.call); break;
            case Step::request: {
                const auto question = session.permission_question(named_requester(session, namings, step.kind, now));
                const auto answer = desk.submit(++ticket, question);
                // An empty answer means the desk is waiting for the user, so the prompt's text
                // becomes the outcome. The "?" stands for neither an answer nor a prompt and
                // matches no expected outcome.
                std::string outcome = answer ? (*answer ? "granted" : "denied") : desk.prompt_to_show().value_or("?");
                EXPECT_EQ(outcome, step.outcome) << scenario.name << ", request " << ticket;
                // Closes the prompt just checked, so that it is not still open when a later
                // request of the scenario is submitted.
                if (!answer) desk.answer(PromptAnswer::block);
                break;
            }
            }
        }
    }

    // Declaration order matters: the engine is built with names and the session with the engine,
    // and destruction runs in reverse, so the session goes while its engine still exists.
    DownloadNames names;
    InMemoryEngine engine{names};
    PageSession session{engine, SessionSetup{*ServiceIdentity::of_origin(kService), "VANTO", std::nullopt, true, {}, {}}};
};

// A naming stops counting when its own call is settled or when a request uses it up. In the fourth
// scenario the first microphone request uses call 1 and is granted from the kept answer; the
// second finds no naming and is denied, although that answer is still kept.
TEST_F(NamedRequesterTest, ANamingBelongsToOneCallOfOneDocument) {
    const Scenario scenarios[] = {
        {"an ad frame's location call the engine refused, then the service's",
         {},
         {named(kAd, "ad", 1, kGeo), settled(kAd, "ad", 1), named(kService, "service", 1, kGeo),
          request(kGeo, kLocationAsked)}},
        {"the same with the microphone",
         {},
         {named(kAd, "ad", 1, kMic), settled(kAd, "ad", 1), named(kService, "service", 1, kMic),
          request(kMic, kMicrophoneAsked)}},
        {"the service's second call the engine answered itself, then a delegated frame's",
         {{kService, kMic}},
         {named(kService, "service", 1, kMic), request(kMic, "granted"), named(kService, "service", 2, kMic),
          settled(kService, "service", 2), named(kMeet, "meet", 1, kMic), request(kMic, kMeetMicrophoneAsked)}},
        {"a naming is used by its own request only",
         {{kService, kMic}},
         {named(kService, "service", 1, kMic), request(kMic, "granted"), request(kMic, "denied")}},
        {"a report of another document's call drops nothing of this one's",
         {},
         {named(kService, "service", 1, kMic), settled(kService, "other-document", 1), settled(kAd, "service", 1),
          request(kMic, kMicrophoneAsked)}},
    };
    for (const Scenario& scenario : scenarios) play(scenario);
}

// With two live namings a kept permission no longer grants anything. Even two documents of the
// service itself lead to a prompt, where one alone would have been granted. Beside an ad frame the
// ad is taken as the asker, which means a flat denial for location and a prompt naming it for the
// microphone.
TEST_F(NamedRequesterTest, WhenSeveralDocumentsMayAskTheLeastTrustedIsNamedAndNothingIsGranted) {
    const Scenario scenarios[] = {
        // The reports of the engine's answers are late: both namings are live when the request comes.
        {"the ad frame's location naming left over", {},
         {named(kAd, "ad", 1, kGeo), named(kService, "service", 1, kGeo), request(kGeo, "denied")}},
        {"the ad frame's microphone naming left over", {},
         {named(kAd, "ad", 1, kMic), named(kService, "service", 1, kMic), request(kMic, kAdMicrophoneAsked)}},
        {"the service's naming left over, its microphone kept allowed", {{kService, kMic}},
         {named(kService, "service", 1, kMic), named(kMeet, "meet", 1, kMic), request(kMic, kMeetMicrophoneAsked)}},
        {"two documents of the service, its microphone kept allowed", {{kService, kMic}},
         {named(kService, "service", 1, kMic), named(kService, "service-frame", 1, kMic),
          request(kMic, kMicrophoneAsked)}},
    };
    for (const Scenario& scenario : scenarios) play(scenario);
}

TEST_F(NamedRequesterTest, FullScreenIsNeverGrantedToAnUncertainRequester) {
    RequesterNamings namings;
    namings.note(Naming{CapabilityKind::fullscreen, kService, "service", 1, true, true, milliseconds(0)});
    EXPECT_TRUE(session.allows_full_screen(named_requester(session, namings, CapabilityKind::fullscreen, {})));
    namings.note(Naming{CapabilityKind::fullscreen, kService, "service", 2, true, true, milliseconds(0)});
    namings.note(Naming{CapabilityKind::fullscreen, kService, "service-frame", 1, false, true, milliseconds(0)});
    // The first request used up call 1, so the two namings noted since are what makes this one
    // uncertain. Both are the service's, yet full screen has no prompt to fall back on here and is
    // refused.
    EXPECT_FALSE(session.allows_full_screen(named_requester(session, namings, CapabilityKind::fullscreen, {})));
}

}  // namespace
}  // namespace vanto::shell
