#include "shell/session/page_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "shell/rules/zoom_level.h"
#include "support/in_memory_engine.h"

namespace vanto::shell {
namespace {

using std::chrono::milliseconds;

constexpr std::string_view kFirst = "https://vanto.app/app";

// A window kept on the service, whose navigation hook allows the service's
// pages only and records every URL it is asked about.
class PageSessionTest : public testing::Test {
protected:
    PageSessionTest() { session->start(); }

    SessionSetup setup() {
        SessionSetup made{*ServiceIdentity::of_origin("https://vanto.app"), "VANTO", std::string(kFirst), true, {}, {}};
        made.on_navigation = [this](const web::Url& url) {
            asked.emplace_back(url.href());
            return made_service().may_show_at_top(url) ? NavigationDecision::allow : NavigationDecision::deny;
        };
        made.on_new_window = [this](const web::Url& url, NewWindowFeatures) {
            new_windows.emplace_back(url.href());
            return NewWindowResponse::deny;
        };
        return made;
    }
    static const ServiceIdentity& made_service() {
        static const ServiceIdentity service = *ServiceIdentity::of_origin("https://vanto.app");
        return service;
    }
    // The engine commits `url` at the top, as after a load.
    void commit(const std::string& url) {
        engine.show(url);
        session->committed(url);
    }

    DownloadNames names;
    InMemoryEngine engine{names};
    std::vector<std::string> asked;
    std::vector<std::string> new_windows;
    std::unique_ptr<PageSession> session = std::make_unique<PageSession>(engine, setup());
};

TEST_F(PageSessionTest, TheTopLevelDocumentMeetsTheHookAndFramesGoTheirWay) {
    ASSERT_EQ(engine.loads, std::vector<std::string>{std::string(kFirst)});
    const std::tuple<NavigationRequest, NavigationVerdict, bool> cases[] = {
        // request, verdict, whether the hook was asked
        {{"https://vanto.app/next", NavigationFrame::top_level, true}, NavigationVerdict::proceed, true},
        {{"https://example.com/", NavigationFrame::top_level, true}, NavigationVerdict::refuse, true},
        {{"https://ads.example/frame", NavigationFrame::sub_frame, false}, NavigationVerdict::proceed, false},
        // The engine keeps the top by its own means: the hook meets it later.
        {{"https://example.com/", NavigationFrame::unknown, false}, NavigationVerdict::proceed, false},
        // What is no URL goes nowhere, and asks nobody.
        {{"http://[::1", NavigationFrame::top_level, true}, NavigationVerdict::refuse, false},
    };
    for (const auto& [request, verdict, hook_asked] : cases) {
        asked.clear();
        EXPECT_EQ(session->navigation_requested(request), verdict) << request.url;
        EXPECT_EQ(asked.size(), hook_asked ? 1u : 0u) << request.url;
    }
    // A link the shell's script named just before: the engine could not place
    // it, but it is the top-level document's. Once only, and for that URL only.
    asked.clear();
    session->link_followed("https://example.com/named");
    EXPECT_EQ(session->navigation_requested({"https://example.com/other", NavigationFrame::unknown, true}),
              NavigationVerdict::proceed);
    EXPECT_EQ(session->navigation_requested({"https://example.com/named", NavigationFrame::unknown, true}),
              NavigationVerdict::proceed);
    session->link_followed("https://example.com/named");
    EXPECT_EQ(session->navigation_requested({"https://example.com/named", NavigationFrame::unknown, true}),
              NavigationVerdict::refuse);
    EXPECT_EQ(asked, std::vector<std::string>{"https://example.com/named"});
    asked.clear();
    EXPECT_EQ(session->top_level_response("https://example.com/"), NavigationVerdict::refuse);
    EXPECT_EQ(session->top_level_response("https://vanto.app/b"), NavigationVerdict::proceed);
    // Stopped by the engine's rule list: the hook decides where it goes, and the engine shows no error page.
    EXPECT_TRUE(session->load_failed({"https://example.com/out", LoadFailureKind::blocked_at_top}));
    EXPECT_EQ(asked, (std::vector<std::string>{"https://example.com/", "https://vanto.app/b", "https://example.com/out"}));
    session->new_window_requested("https://example.com/popup");
    session->new_window_requested("not a url");
    EXPECT_EQ(new_windows, std::vector<std::string>{"https://example.com/popup"});
}

TEST_F(PageSessionTest, WhatCommitsOutsideTheServiceBringsTheLastServicePageBack) {
    commit("https://vanto.app/inbox");
    // Shown at the top, but on another port: still the service's host.
    commit("https://vanto.app:8443/other");
    engine.advance(milliseconds(0));
    EXPECT_EQ(engine.loads.size(), 1u);
    commit("about:blank");
    EXPECT_EQ(engine.loads.size(), 1u) << "not before the engine's turn";
    engine.advance(milliseconds(0));
    EXPECT_EQ(engine.loads.back(), "https://vanto.app:8443/other");
    commit("data:text/html,x");
    engine.advance(milliseconds(0));
    EXPECT_EQ(engine.loads.back(), "https://vanto.app:8443/other");
    EXPECT_EQ(session->service_url(), "https://vanto.app:8443/other");
}

TEST_F(PageSessionTest, AnUnreachableServiceGetsTheOwnPageAndIsTriedAgainLaterAndWhenTheNetworkIsBack) {
    EXPECT_TRUE(session->load_failed({std::string(kFirst), LoadFailureKind::unreachable}));
    ASSERT_EQ(engine.own_pages.size(), 1u);
    EXPECT_EQ(engine.own_pages[0].url, kFirst);
    EXPECT_NE(engine.own_pages[0].html.find(kUnreachableText), std::string::npos);
    EXPECT_TRUE(session->waiting_for_service());
    // The own page's own commit is no service page.
    commit(std::string(kFirst));
    EXPECT_TRUE(session->waiting_for_service());
    engine.advance(milliseconds(1999));
    EXPECT_EQ(engine.loads.size(), 1u);
    engine.advance(milliseconds(1));
    EXPECT_EQ(engine.loads.size(), 2u);
    // The retry fails too: the next one waits twice as long, unless the network comes back.
    EXPECT_TRUE(session->load_failed({std::string(kFirst), LoadFailureKind::unreachable}));
    engine.advance(milliseconds(3999));
    EXPECT_EQ(engine.loads.size(), 2u);
    session->network_back();
    engine.advance(milliseconds(0));
    EXPECT_EQ(engine.loads.size(), 3u);
    commit(std::string(kFirst));
    EXPECT_FALSE(session->waiting_for_service());
    session->network_back();
    engine.advance(milliseconds(60000));
    EXPECT_EQ(engine.loads.size(), 3u) << "nothing to retry once the service is back";
    // Failures that are not the service's: the engine's own business.
    for (const auto& failure : {LoadFailure{"https://example.com/", LoadFailureKind::unreachable},
                                LoadFailure{std::string(kFirst), LoadFailureKind::cancelled},
                                LoadFailure{std::string(kFirst), LoadFailureKind::became_download},
                                LoadFailure{std::string(kFirst), LoadFailureKind::other}}) {
        EXPECT_FALSE(session->load_failed(failure)) << failure.url;
    }
    EXPECT_EQ(engine.own_pages.size(), 2u) << "one for each failure of the service";
}

// WebView2 ends a navigation that becomes a download with CONNECTION_ABORTED first.
TEST_F(PageSessionTest, AnAbortedLoadIsAnOutageOnlyWhenNoDownloadFollows) {
    commit(std::string(kFirst));
    const LoadFailure aborted{"https://vanto.app/files/a.pdf", LoadFailureKind::aborted};
    EXPECT_TRUE(session->load_failed(aborted));
    EXPECT_TRUE(session->download_requested({1, aborted.url, "https://vanto.app/app", "a.pdf"}));
    engine.advance(kAbortedLoadWait * 2);
    EXPECT_TRUE(engine.own_pages.empty());
    // Another event first: it was the service that failed.
    EXPECT_TRUE(session->load_failed(aborted));
    EXPECT_TRUE(engine.own_pages.empty());
    commit("https://vanto.app/elsewhere");
    EXPECT_EQ(engine.own_pages.size(), 1u);
    // No event at all: the wait decides.
    EXPECT_TRUE(session->load_failed(aborted));
    engine.advance(kAbortedLoadWait - milliseconds(1));
    EXPECT_EQ(engine.own_pages.size(), 1u);
    engine.advance(milliseconds(1));
    EXPECT_EQ(engine.own_pages.size(), 2u);
}

TEST_F(PageSessionTest, AnEndedWebProcessReloadsWithBackOffAndThenShowsTheOwnPage) {
    commit("https://vanto.app/inbox");
    const milliseconds delays[] = {milliseconds(500), milliseconds(1000), milliseconds(2000), milliseconds(4000),
                                   milliseconds(8000)};
    for (const auto delay : delays) {
        const std::size_t before = engine.loads.size();
        EXPECT_EQ(session->web_process_ended(WebProcessEndKind::crashed), std::nullopt);
        // The load the end cut short is the reload's business.
        EXPECT_TRUE(session->load_failed({"https://vanto.app/inbox", LoadFailureKind::unreachable}));
        engine.advance(delay - milliseconds(1));
        EXPECT_EQ(engine.loads.size(), before) << delay.count();
        engine.advance(milliseconds(1));
        ASSERT_EQ(engine.loads.size(), before + 1) << delay.count();
        EXPECT_EQ(engine.loads.back(), "https://vanto.app/inbox");
    }
    EXPECT_TRUE(engine.own_pages.empty());
    (void)session->web_process_ended(WebProcessEndKind::memory_limit);
    ASSERT_EQ(engine.own_pages.size(), 1u);
    EXPECT_NE(engine.own_pages[0].html.find(kPageStoppedText), std::string::npos);
    EXPECT_EQ(engine.own_pages[0].url, "https://vanto.app/inbox");
    // What the page survives is no end of it.
    for (const auto kind : {WebProcessEndKind::unresponsive, WebProcessEndKind::frame_process_ended}) {
        (void)session->web_process_ended(kind);
    }
    engine.advance(milliseconds(60000));
    EXPECT_EQ(engine.own_pages.size(), 1u);
    EXPECT_EQ(engine.waiting_tasks(), 0u);
}

// WebView2's browser process takes the web view with it
// (https://learn.microsoft.com/microsoft-edge/webview2/concepts/process-related-events):
// the page comes back as after a crash, on whatever web view the engine
// makes; while the engine can make none, the page is tried as for an
// unreachable service, and the user's own try starts a new series at once.
TEST_F(PageSessionTest, AnEngineThatLostItsWebViewIsTriedAgainAndTheUsersTryStartsAfresh) {
    commit("https://vanto.app/inbox");
    (void)session->web_process_ended(WebProcessEndKind::engine_lost);
    engine.advance(milliseconds(500));
    ASSERT_EQ(engine.loads.size(), 2u);
    EXPECT_EQ(engine.loads.back(), "https://vanto.app/inbox");
    for (const auto wait : {milliseconds(2000), milliseconds(4000)}) {
        session->engine_unavailable();
        engine.advance(wait - milliseconds(1));
        const std::size_t before = engine.loads.size();
        engine.advance(milliseconds(1));
        EXPECT_EQ(engine.loads.size(), before + 1) << wait.count();
    }
    session->engine_unavailable();
    session->try_again();
    EXPECT_EQ(engine.loads.size(), 5u);
    EXPECT_EQ(engine.waiting_tasks(), 0u) << "the timed retry gave way to the user's";
    session->engine_unavailable();
    engine.advance(milliseconds(2000));
    EXPECT_EQ(engine.loads.size(), 6u) << "a new series";
}

TEST_F(PageSessionTest, TheSiteOfAFrameWhoseLoadEndedTheWebProcessIsRefusedFromThenOn) {
    commit("https://vanto.app/inbox");
    const NavigationRequest frame{"https://ads.example/redirects-to-file", NavigationFrame::sub_frame, false};
    EXPECT_EQ(session->navigation_requested(frame), NavigationVerdict::proceed);
    session->sub_load_cancelled(frame.url);
    engine.advance(milliseconds(100));
    EXPECT_EQ(session->web_process_ended(WebProcessEndKind::crashed), "ads.example");
    EXPECT_EQ(session->navigation_requested(frame), NavigationVerdict::refuse);
    // Its whole site: a fresh URL of it does not end the process again.
    EXPECT_EQ(session->navigation_requested({"https://ads.example/r?n=2", NavigationFrame::sub_frame, false}),
              NavigationVerdict::refuse);
    // The service's own documents are never refused.
    session->sub_load_cancelled("https://vanto.app/frame");
    EXPECT_EQ(session->web_process_ended(WebProcessEndKind::crashed), std::nullopt);
    EXPECT_EQ(session->navigation_requested({"https://vanto.app/frame", NavigationFrame::sub_frame, false}),
              NavigationVerdict::proceed);
}

TEST_F(PageSessionTest, DialogsOpenForTheUsersPressInTheServiceAndARunIsCut) {
    commit("https://vanto.app/inbox");
    const DialogRequest alert{DialogKind::alert, "https://ads.example", false};
    EXPECT_EQ(session->dialog_requested(alert), DialogVerdict::show);
    EXPECT_EQ(session->dialog_requested(alert), DialogVerdict::show);
    EXPECT_EQ(session->dialog_requested(alert), DialogVerdict::dismiss);
    EXPECT_EQ(session->dialog_requested({DialogKind::print, "", false}), DialogVerdict::dismiss);
    EXPECT_EQ(session->dialog_requested({DialogKind::before_unload, "", false}), DialogVerdict::show);
    // The user's press in the service's page opens one dialog, even in a run.
    session->user_pressed();
    EXPECT_EQ(session->dialog_requested(alert), DialogVerdict::show);
    EXPECT_EQ(session->dialog_requested(alert), DialogVerdict::dismiss);
    // So does the frame script's mark, on a dialog of the service only.
    EXPECT_EQ(session->dialog_requested({DialogKind::confirm, "https://vanto.app", true}), DialogVerdict::show);
    EXPECT_EQ(session->dialog_requested({DialogKind::confirm, "https://vanto.app:8443", true}),
              DialogVerdict::dismiss);
    // A press in a page of another port is no press in the service.
    commit("https://vanto.app:8443/other");
    session->user_pressed();
    EXPECT_EQ(session->dialog_requested(alert), DialogVerdict::dismiss);
    engine.advance(kDialogRunGap);
    EXPECT_EQ(session->dialog_requested(alert), DialogVerdict::show);
}

// A frame of another origin the user clicked could ask for a password in the
// product's name: its dialogs name it, as its permission requests do.
TEST_F(PageSessionTest, ADialogOfAnotherOriginNamesIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://vanto.app", "VANTO"},
        // The engine does not say who asks (WebKitGTK).
        {"", "VANTO"},
        {"https://ads.example", "https://ads.example, inside VANTO"},
        {"https://vanto.app:8443", "https://vanto.app:8443, inside VANTO"},
        {"null", "A frame, inside VANTO"},
    };
    for (const auto& [origin, title] : cases) {
        EXPECT_EQ(session->dialog_title({DialogKind::prompt, origin, false}), title) << origin;
    }
}

TEST_F(PageSessionTest, DownloadsAreJudgedAndTwoOfOneNameNeverShareAFile) {
    commit("https://vanto.app/inbox");
    // Another site's file, with no click and no service document behind it: cancelled.
    EXPECT_FALSE(session->download_requested({1, "https://files.example/x.exe", "https://ads.example/", "x.exe"}));
    EXPECT_EQ(engine.cancelled, std::vector<DownloadId>{1});
    // The same after the user's click on it.
    EXPECT_EQ(session->navigation_requested({"https://files.example/y.exe", NavigationFrame::sub_frame, true}),
              NavigationVerdict::proceed);
    EXPECT_TRUE(session->download_requested({2, "https://files.example/y.exe", "https://ads.example/", "y.exe"}));
    // Two of one name at once, the second named later (as WebKitGTK names them).
    EXPECT_TRUE(session->download_requested({3, "https://vanto.app/files/a.pdf", "", "a.pdf"}));
    EXPECT_TRUE(session->download_requested({4, "blob:https://vanto.app/0f1e", "", std::nullopt}));
    session->download_named(4, "../a.pdf");
    EXPECT_EQ(engine.saved.at(3), "a.pdf");
    EXPECT_EQ(engine.saved.at(4), "a (1).pdf");
    // Once the first is saved its file holds the name; the held one is let go of with its download.
    engine.finish_download(3, true);
    engine.finish_download(4, false);
    EXPECT_TRUE(session->download_requested({5, "https://vanto.app/files/a.pdf", "", "a.pdf"}));
    EXPECT_EQ(engine.saved.at(5), "a (1).pdf");
    EXPECT_TRUE(session->download_requested({6, "https://vanto.app/files/b", "", ".hidden"}));
    EXPECT_EQ(engine.saved.at(6), "hidden");
    EXPECT_EQ(engine.cancelled, std::vector<DownloadId>{1});
}

// WebView2's DownloadStarting names neither who started a download nor how
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2downloadstartingeventargs):
// the navigation it came from, with its Referer, does.
TEST_F(PageSessionTest, ADownloadTheEngineSaysLittleOfIsJudgedByItsNavigation) {
    commit("https://vanto.app/inbox");
    const std::string file = "https://files.example/report.bin";
    EXPECT_FALSE(session->download_requested({1, file, "", "report.bin"}));
    EXPECT_EQ(session->navigation_requested({file, NavigationFrame::sub_frame, false, "https://vanto.app/inbox"}),
              NavigationVerdict::proceed);
    EXPECT_TRUE(session->download_requested({2, file, "", "report.bin"}));
    // One that says its Referer is judged by it.
    EXPECT_FALSE(session->download_requested({3, file, "https://ads.example/", "report.bin"}));
    EXPECT_EQ(engine.cancelled, (std::vector<DownloadId>{1, 3}));
}

TEST_F(PageSessionTest, PermissionRequestsAreAskedOfWhoReallyAsks) {
    commit("https://vanto.app/inbox");
    const std::tuple<PermissionRequest, Requester> cases[] = {
        {{CapabilityKind::camera, "https://vanto.app", true, true}, Requester::service_top_level},
        {{CapabilityKind::camera, "https://vanto.app", false, true}, Requester::service_frame},
        {{CapabilityKind::camera, "https://meet.example", false, true}, Requester::delegated_frame},
        {{CapabilityKind::camera, "https://vanto.app:8443", true, true}, Requester::other_frame},
        {{CapabilityKind::camera, std::nullopt, true, true}, Requester::other_frame},
    };
    for (const auto& [request, requester] : cases) {
        const auto question = session->permission_question(request);
        EXPECT_EQ(question.requester, requester) << request.frame_origin.value_or("(none)");
        EXPECT_EQ(question.origin, request.frame_origin.value_or("null"));
        EXPECT_EQ(question.kind, CapabilityKind::camera);
    }
    const PermissionRequest full_screen{CapabilityKind::fullscreen, "https://vanto.app", true, true};
    EXPECT_TRUE(session->allows_full_screen(full_screen));
    // Nothing at the top but the service's page holds anything of its own.
    commit("https://vanto.app:8443/other");
    EXPECT_EQ(session->permission_question(std::get<0>(cases[0])).requester, Requester::other_frame);
    EXPECT_FALSE(session->allows_full_screen(full_screen));
}

TEST_F(PageSessionTest, AReloadFromTheOwnPageOrAForeignTopTriesTheServiceAgain) {
    commit("https://vanto.app/inbox");
    session->reload(true);
    session->reload(false);
    EXPECT_EQ(engine.reloads, (std::vector<bool>{true, false}));
    EXPECT_TRUE(session->load_failed({"https://vanto.app/inbox", LoadFailureKind::unreachable}));
    const std::size_t before = engine.loads.size();
    session->reload(false);
    engine.advance(milliseconds(0));
    EXPECT_EQ(engine.loads.size(), before + 1);
    EXPECT_EQ(engine.reloads.size(), 2u);
}

TEST_F(PageSessionTest, ZoomGoesInTheWindowsSteps) {
    session->zoom(ZoomStep::in);
    EXPECT_EQ(engine.zoom(), 1.1);
    session->zoom(ZoomStep::out);
    session->zoom(ZoomStep::out);
    EXPECT_EQ(engine.zoom(), 0.9);
    session->zoom(ZoomStep::reset);
    EXPECT_EQ(engine.zoom(), kDefaultZoom);
    session->pinch(1.0, 1.6);
    EXPECT_EQ(engine.zoom(), 1.5);
}

TEST(PageSession, AWindowNotKeptOnTheServiceLeavesItsTopAlone) {
    DownloadNames names;
    InMemoryEngine engine{names};
    PageSession session(engine, SessionSetup{*ServiceIdentity::of_origin("https://vanto.app"), "VANTO",
                                             std::string(kFirst), false, {}, {}});
    session.start();
    ASSERT_EQ(engine.loads.size(), 1u);
    EXPECT_EQ(session.navigation_requested({"https://example.com/", NavigationFrame::top_level, false}),
              NavigationVerdict::proceed);
    engine.show("https://example.com/");
    session.committed("https://example.com/");
    EXPECT_FALSE(session.load_failed({"https://vanto.app/", LoadFailureKind::unreachable}));
    engine.advance(milliseconds(60000));
    EXPECT_EQ(engine.loads.size(), 1u);
    EXPECT_TRUE(engine.own_pages.empty());
}

TEST(PageSession, ItsPendingReloadDiesWithIt) {
    DownloadNames names;
    InMemoryEngine engine{names};
    {
        PageSession session(engine, SessionSetup{*ServiceIdentity::of_origin("https://vanto.app"), "VANTO",
                                                 std::string(kFirst), true, {}, {}});
        session.start();
        (void)session.web_process_ended(WebProcessEndKind::crashed);
        EXPECT_EQ(engine.waiting_tasks(), 1u);
    }
    EXPECT_EQ(engine.waiting_tasks(), 0u);
}

}  // namespace
}  // namespace vanto::shell
