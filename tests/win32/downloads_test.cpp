// The shell on the stand-in engine (web_view_shell.h): downloads a page starts.

#include "web_view_shell.h"

#include "shell/rules/download_policy.h"

namespace vanto::shell::win32 {
namespace {

// A download is saved when it is the service's own file (a URL of the
// service, a blob: URL of a service document), or when the navigation it came
// from shows the service's document or the user's own click started it; under
// a safe name of its own in the Downloads folder that replaces nothing, and
// the user is told where it went. DownloadStarting names no initiator
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2_4#add_downloadstarting),
// and whether an <a download> click raises NavigationStarting or
// FrameNavigationStarting first is not documented
// (https://learn.microsoft.com/microsoft-edge/webview2/concepts/navigation-events):
// the service's own file is saved either way.
TEST_F(WebViewShell, DownloadsAreJudgedNamedWithoutReplacingAndAnnounced) {
    test::StandInToasts toasts;
    platform_->use_activation_factories(toasts.factories());
    std::mutex clicks_lock;
    std::vector<std::int32_t> clicks;
    ASSERT_TRUE(platform_
                    ->start_notifications("org.vanto.download-test",
                                          [&](const ActivationReport& report) {
                                              std::lock_guard hold(clicks_lock);
                                              clicks.push_back(report.data ? report.data->id : -1);
                                          })
                    .ok());
    build();
    // A file of the user's that a download of the same name must not replace.
    std::ofstream(test::narrow(downloads_ + L"\\notes.txt"), std::ios::binary) << "mine";

    const std::wstring elsewhere = L"https://elsewhere.example/frame";
    const std::wstring suggested = L"C:\\Users\\someone\\Downloads\\";
    struct Case {
        const char* what;
        std::wstring uri;
        std::wstring suggested_name;
        bool frame;  // started by a sub-frame's navigation, else by the top document's
        std::wstring referer;
        bool user;
        std::optional<std::wstring> saved_as;  // nothing: refused
    };
    const Case cases[] = {
        {"service attachment", wide(service_ + "/files/1"), L"notes.txt", false, wide(service_ + "/app"), false,
         L"notes (1).txt"},
        {"service blob", wide("blob:" + service_ + "/5e1f"), L"..\\..\\.bashrc", false, L"", false, L"bashrc"},
        {"foreign frame, no click", L"https://elsewhere.example/x.txt", L"notes.txt", true, elsewhere, false,
         std::nullopt},
        {"foreign blob, no click", L"blob:https://elsewhere.example/5e1f", L"notes.txt", true, L"", false,
         std::nullopt},
        {"unknown start", L"https://elsewhere.example/y.txt", L"y.txt", false, L"", false, std::nullopt},
        {"foreign frame, the user's click", L"https://elsewhere.example/z.txt", L"notes.txt", true, elsewhere, true,
         L"notes (2).txt"},
        {"service link, no navigation raised", wide(service_ + "/files/2"), L"report.pdf", false, L"", false,
         L"report.pdf"},
        {"service link, a frame's navigation", wide(service_ + "/files/3"), L"report.pdf", true, elsewhere, false,
         L"report (1).pdf"},
        {"service document's data: URL", L"data:text/plain,made", L"made.txt", true, wide(service_ + "/app"), false,
         L"made.txt"},
        {"data: URL, no navigation raised", L"data:text/plain,unknown", L"made.txt", false, L"", false, std::nullopt},
        {"foreign data: URL, no click", L"data:text/plain,foreign", L"made.txt", true, elsewhere, false, std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.frame) {
            engine_.begin_frame_navigation(c.uri, c.referer, c.user);
        } else if (!c.referer.empty()) {
            ASSERT_TRUE(engine_.begin_navigation(c.uri, c.referer, c.user)) << c.what;
        }
        const auto outcome = engine_.start_download(c.uri, suggested + c.suggested_name);
        EXPECT_TRUE(outcome.handled) << c.what;
        EXPECT_EQ(outcome.cancelled, !c.saved_as) << c.what;
        if (!c.saved_as) continue;
        EXPECT_EQ(outcome.path, downloads_ + L"\\" + *c.saved_as) << c.what;
        // The engine writes the file; the next download sees it there.
        std::ofstream(test::narrow(outcome.path), std::ios::binary) << "downloaded";
        const std::size_t before = toasts.shown_count();
        engine_.complete_download();
        ASSERT_TRUE(test::pump_messages_until([&] { return toasts.shown_count() == before + 1; })) << c.what;
        const std::string notice = test::narrow(toasts.shown_xml(before));
        EXPECT_NE(notice.find(test::narrow(*c.saved_as)), std::string::npos) << notice;
        EXPECT_NE(notice.find(test::narrow(downloads_)), std::string::npos) << notice;
    }
    EXPECT_EQ(test::read_file(downloads_ + L"\\notes.txt"), "mine");
    // A click on a notice reaches no page; the page's own notification,
    // clicked after it, is the one reported.
    toasts.play(0, test::ToastOutcome::click);
    ASSERT_TRUE(platform_->show_notification(Notification{7, "page", "body"}).ok());
    toasts.play(toasts.shown_count() - 1, test::ToastOutcome::click);
    ASSERT_TRUE(test::pump_messages_until([&] {
        std::lock_guard hold(clicks_lock);
        return !clicks.empty();
    }));
    std::lock_guard hold(clicks_lock);
    EXPECT_EQ(clicks, std::vector<std::int32_t>{7});
}

// The engine may stop a download for good (WebView2's interrupted state,
// with its reason,
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2downloadoperation#get_interruptreason).
// The user is told "Download failed" with the file's name, as on Linux, and
// the unfinished file is not left under that name; the next download's
// notice is the next one shown, and names that file alone.
TEST_F(WebViewShell, AnInterruptedDownloadIsToldAsFailedAndTheNextOneStillSucceeds) {
    test::StandInToasts toasts;
    platform_->use_activation_factories(toasts.factories());
    ASSERT_TRUE(platform_->start_notifications("org.vanto.download-test", [](const ActivationReport&) {}).ok());
    build();
    const std::wstring suggested = L"C:\\Users\\someone\\Downloads\\";
    const COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reasons[] = {
        COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED,
        COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE,
        COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_FORBIDDEN,
        COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED,
        COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_DOWNLOAD_PROCESS_CRASHED,
    };
    int n = 0;
    for (const auto reason : reasons) {
        const std::wstring stopped = L"stopped-" + std::to_wstring(n) + L".bin";
        const std::wstring whole = L"whole-" + std::to_wstring(n) + L".bin";
        ++n;
        const auto outcome = engine_.start_download(wide(service_ + "/files/stopped"), suggested + stopped);
        ASSERT_FALSE(outcome.cancelled) << reason;
        std::ofstream(test::narrow(outcome.path), std::ios::binary) << "part of it";
        const std::size_t before = toasts.shown_count();
        engine_.interrupt_download(reason);
        EXPECT_EQ(engine_.download_state(), std::make_pair(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, reason));
        ASSERT_TRUE(test::pump_messages_until([&] { return toasts.shown_count() >= before + 1; })) << reason;
        const std::string failed = test::narrow(toasts.shown_xml(before));
        EXPECT_NE(failed.find(download_failed_title()), std::string::npos) << failed;
        EXPECT_NE(failed.find(test::narrow(stopped)), std::string::npos) << failed;
        EXPECT_EQ(::GetFileAttributesW(outcome.path.c_str()), INVALID_FILE_ATTRIBUTES) << reason;

        const auto next = engine_.start_download(wide(service_ + "/files/whole"), suggested + whole);
        ASSERT_FALSE(next.cancelled) << reason;
        std::ofstream(test::narrow(next.path), std::ios::binary) << "downloaded";
        engine_.complete_download();
        EXPECT_EQ(engine_.download_state(),
                  std::make_pair(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE));
        ASSERT_TRUE(test::pump_messages_until([&] { return toasts.shown_count() >= before + 2; })) << reason;
        EXPECT_EQ(toasts.shown_count(), before + 2) << "one notice, for the whole file; reason " << reason;
        const std::string notice = test::narrow(toasts.shown_xml(before + 1));
        EXPECT_EQ(notice.find(download_failed_title()), std::string::npos) << notice;
        EXPECT_NE(notice.find(test::narrow(whole)), std::string::npos) << notice;
        EXPECT_EQ(notice.find(test::narrow(stopped)), std::string::npos) << notice;
    }
}

// A download that cannot even begin (the system names no Downloads folder,
// https://learn.microsoft.com/windows/win32/api/shlobj_core/nf-shlobj_core-shgetknownfolderpath)
// and one cut off by closing the window are failures told as such too.
TEST_F(WebViewShell, ADownloadWithNoFolderOrCutOffByClosingIsToldAsFailed) {
    test::StandInToasts toasts;
    platform_->use_activation_factories(toasts.factories());
    ASSERT_TRUE(platform_->start_notifications("org.vanto.download-test", [](const ActivationReport&) {}).ok());
    build();
    const std::wstring suggested = L"C:\\Users\\someone\\Downloads\\";
    no_downloads_folder_ = true;
    EXPECT_TRUE(engine_.start_download(wide(service_ + "/files/nowhere"), suggested + L"nowhere.pdf").cancelled);
    ASSERT_TRUE(test::pump_messages_until([&] { return toasts.shown_count() >= 1; }));
    std::string told = test::narrow(toasts.shown_xml(0));
    EXPECT_NE(told.find(download_failed_title()), std::string::npos) << told;
    EXPECT_NE(told.find("nowhere.pdf"), std::string::npos) << told;

    no_downloads_folder_ = false;
    const auto running = engine_.start_download(wide(service_ + "/files/long"), suggested + L"long.iso");
    ASSERT_FALSE(running.cancelled);
    std::ofstream(test::narrow(running.path), std::ios::binary) << "the first bytes";
    ::DestroyWindow(handle());
    EXPECT_EQ(engine_.download_state().first, COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
    ASSERT_TRUE(test::pump_messages_until([&] { return toasts.shown_count() >= 2; }));
    told = test::narrow(toasts.shown_xml(1));
    EXPECT_NE(told.find(download_failed_title()), std::string::npos) << told;
    EXPECT_NE(told.find("long.iso"), std::string::npos) << told;
    EXPECT_EQ(::GetFileAttributesW(running.path.c_str()), INVALID_FILE_ATTRIBUTES);
}


// A link to one of the service's files: WebView2 ends the navigation with
// CONNECTION_ABORTED, then raises DownloadStarting (WebView2Feedback #4417,
// #2163, #5172; NavigationCompleted's IsSuccess, "can also be the result of
// intended actions",
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2navigationcompletedeventargs#get_issuccess).
// That is no outage: the page stays as it was, and the page the window comes
// back to after a crash is still the page's, not the file's.
TEST_F(WebViewShell, ANavigationThatBecomesADownloadLeavesThePageAsItWas) {
    build();
    engine_.complete_navigation(true);
    auto& record = engine_.record();
    const std::wstring app = wide(service_ + "/app");
    const std::wstring file = wide(service_ + "/files/export.csv");
    const std::size_t navigations = record.navigations.size();
    const auto outcome = engine_.navigate_to_download(file, L"C:\\Users\\someone\\Downloads\\export.csv");
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(record.navigations.size(), navigations) << "no page of the shell's own, no reload";
    EXPECT_EQ(record.served_document.find(std::string(kUnreachableText)), std::string::npos);
    EXPECT_EQ(record.current_page, app);
    // Whatever still waits loads nothing.
    if (waiting_) run_wait();
    EXPECT_EQ(record.navigations.size(), navigations);

    engine_.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    run_wait();
    ASSERT_EQ(record.navigations.size(), navigations + 1);
    EXPECT_EQ(record.navigations.back(), app);
}

// ResultFilePath: "If the path points to an existing file, the file will be
// overwritten"
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2downloadstartingeventargs#put_resultfilepath),
// and a download's file appears only as its bytes arrive: two downloads of
// one name started together end as "a.pdf" and "a (1).pdf"; a name is free
// again once its download is over without a file.
TEST_F(WebViewShell, TwoDownloadsOfOneNameNeverShareAFile) {
    build();
    const std::wstring suggested = L"C:\\Users\\someone\\Downloads\\a.pdf";
    const std::wstring file = wide(service_ + "/files/a.pdf");
    const auto first = engine_.start_download(file, suggested);
    const auto second = engine_.start_download(file, suggested);
    ASSERT_FALSE(first.cancelled);
    ASSERT_FALSE(second.cancelled);
    EXPECT_EQ(first.path, downloads_ + L"\\a.pdf");
    EXPECT_EQ(second.path, downloads_ + L"\\a (1).pdf");
    // The second ends with no file: its name is free again, the first's is still held.
    engine_.interrupt_download(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED);
    EXPECT_EQ(engine_.start_download(file, suggested).path, downloads_ + L"\\a (1).pdf");
}

}  // namespace
}  // namespace vanto::shell::win32
