/*
 * Follows an update from the platform's report to the restart, on a shell with an in-memory
 * platform. A report shows a notice and runs a script in the main window that raises an event for
 * the page; a restart then comes from a click on the notice or from the page's command, which
 * needs a version announced earlier. The tests read back what the platform recorded: notices,
 * scripts and the number of restarts. The last part stands apart and looks for a version mark in
 * raw bytes.
 */
#include "shell/contract/updater_service.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "shell/test_shell.h"
#include "shell/contract/update_notice.h"
#include "update/version_mark.h"

namespace vanto::shell {
namespace {

using testing::kServiceOrigin;
using testing::TestShell;

constexpr std::string_view kRestart = "plugin:updater|restart";

const UpdateReady kPackage{UpdateWay::package_replaced, "0.1.4"};

TEST(UpdateNoticeTest, EachWayHasItsOwnWords) {
    struct Case {
        UpdateReady ready;
        std::string title;
        std::string body;
    };
    // Only an installer that is ready names its version in the title. A replaced package reads the
    // same with a version and without one, so an unknown version leaves no gap in the words.
    const Case cases[] = {
        {{UpdateWay::installer_ready, "0.1.4"}, "VANTO 0.1.4 is ready", "Restart VANTO to use it."},
        {{UpdateWay::package_replaced, "0.1.4"}, "VANTO was updated", "Restart VANTO to use the new version."},
        {{UpdateWay::package_replaced, ""}, "VANTO was updated", "Restart VANTO to use the new version."},
    };
    for (const Case& c : cases) {
        const UpdateNotice notice = update_notice(c.ready, "VANTO");
        EXPECT_EQ(notice.title, c.title);
        EXPECT_EQ(notice.body, c.body);
    }
}

TEST(UpdateNoticeTest, ThePageEventCarriesTheVersionOrNull) {
    EXPECT_EQ(update_ready_script(kPackage),
              R"(window.dispatchEvent(new CustomEvent("vanto:update-ready", { detail: {"version":"0.1.4"} })))");
    // An empty version means it is not known, and the page gets null rather than an empty string.
    EXPECT_EQ(update_ready_script({UpdateWay::package_replaced, ""}),
              R"(window.dispatchEvent(new CustomEvent("vanto:update-ready", { detail: {"version":null} })))");
    // A version is written as a string literal, whatever a platform read from the new files.
    EXPECT_EQ(update_ready_script({UpdateWay::installer_ready, "1\"); alert(1); (\""}),
              R"(window.dispatchEvent(new CustomEvent("vanto:update-ready", { detail: {"version":"1\"); alert(1); (\""} })))");
}

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override { shell.start(); }

    // Picks the update events out of all the scripts run in the main window, in the order they
    // ran, so other scripts do not disturb the counts.
    std::vector<std::string> page_events() const {
        std::vector<std::string> found;
        for (const std::string& script : shell.main_window()->evaluated_scripts()) {
            if (script.find("vanto:update-ready") != std::string::npos) found.push_back(script);
        }
        return found;
    }

    TestShell shell;
};

TEST_F(UpdaterTest, AReadyVersionIsAnnouncedOnceAndItsNoticeRestarts) {
    EXPECT_FALSE(shell.platform.click_update_notice());  // nothing shown before
    ASSERT_TRUE(shell.platform.report_update(kPackage));
    // The executable and then the window module replaced: the second report changes nothing.
    ASSERT_TRUE(shell.platform.report_update(kPackage));

    const auto notices = shell.platform.shown_update_notices();
    // Two reports of the same version leave one notice and one page event, though report_update
    // returned true both times.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "VANTO was updated");
    EXPECT_EQ(notices[0].body, "Restart VANTO to use the new version.");
    EXPECT_EQ(page_events(), std::vector<std::string>{update_ready_script(kPackage)});
    // The notice is the shell's own: no page notification was shown for it.
    EXPECT_TRUE(shell.platform.shown_notifications().empty());
    // A report alone restarts nothing; that waits for the click.
    EXPECT_EQ(shell.platform.restarts(), 0);

    ASSERT_TRUE(shell.platform.click_update_notice());
    EXPECT_EQ(shell.platform.restarts(), 1);

    // A later version than the one announced is announced too.
    ASSERT_TRUE(shell.platform.report_update({UpdateWay::package_replaced, "0.1.5"}));
    // The platform keeps every notice it has shown, so two means one for each version.
    EXPECT_EQ(shell.platform.shown_update_notices().size(), 2u);
    EXPECT_EQ(page_events().size(), 2u);
}

TEST_F(UpdaterTest, ThePageRestartsOnlyIntoAnAnnouncedVersion) {
    // The service's page may use the command, so this call gets past the access check and is
    // refused only because nothing has been announced. A failed reply carries its message in json.
    const CommandReply early = *shell.platform.call(TestShell::service_page(), kRestart, "");
    EXPECT_FALSE(early.ok);
    EXPECT_EQ(early.json, "no update is ready");
    EXPECT_EQ(shell.platform.restarts(), 0);

    ASSERT_TRUE(shell.platform.report_update(kPackage));
    // Both callers sit in the main window, as the service's page does, and differ from it only in
    // the page they show. An announced update does not open the command to them: the shell's own
    // local page is refused just like a foreign site.
    const CallerContext own_page{"main", "main", true, "vanto-asset://localhost/"};
    const CallerContext other_site{"main", "main", false, "https://evil.example/"};
    EXPECT_EQ(shell.platform.call(own_page, kRestart, "")->json, "Command plugin:updater|restart not allowed by ACL");
    EXPECT_EQ(shell.platform.call(other_site, kRestart, "")->json,
              "Command plugin:updater|restart not allowed by ACL");
    EXPECT_EQ(shell.platform.restarts(), 0);

    const CommandReply restarted = *shell.platform.call(TestShell::service_page(), kRestart, "{}");
    EXPECT_TRUE(restarted.ok) << restarted.json;
    EXPECT_EQ(shell.platform.restarts(), 1);
}

TEST(UpdaterFailureTest, NoFailureOfTheUpdaterStopsTheShell) {
    TestShell shell;
    // The failures are set before the start, so they already hold when the shell starts and when
    // the report arrives.
    shell.platform.failures.show_update_notice = "no notification server";
    shell.platform.failures.restart_into_update = "the new executable cannot be started";
    shell.start();
    ASSERT_TRUE(shell.platform.report_update(kPackage));
    // Without a notice the page still learns of it, and a restart that fails is reported to it.
    ASSERT_EQ(shell.main_window()->evaluated_scripts().back(), update_ready_script(kPackage));
    // The restart gets as far as the platform although no notice could be shown: the version
    // counts as announced all the same. The platform's message reaches the page unchanged, and the
    // window stays open.
    const CommandReply reply = *shell.platform.call(TestShell::service_page(), kRestart, "");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, "the new executable cannot be started");
    EXPECT_FALSE(shell.main_window()->closed());

    // Here the updater itself does not start. The shell still builds its main window, and a report
    // finds nobody to take it, so report_update returns false.
    TestShell without_updater;
    without_updater.platform.failures.start_updates = "this window shell has no updater";
    without_updater.start();
    EXPECT_TRUE(without_updater.main_window());
    EXPECT_FALSE(without_updater.platform.report_update(kPackage));
}

}  // namespace
}  // namespace vanto::shell

namespace vanto::shell {
namespace {

// A mark is the prefix, the version and a closing NUL. The NUL is added by hand because a
// string_view brings none along.
std::string marked(std::string_view version) {
    return std::string(kVersionMarkPrefix) + std::string(version) + std::string(1, '\0');
}

TEST(VersionMarkTest, FindsTheFirstWellFormedMark) {
    // The length is given because the bytes hold NULs; without it the string would end at the
    // first one.
    const std::string junk("\x7f" "ELF\0\0\x01vanto-version\0", 22);
    // The six characters of "1.0.0-" are taken off, so this version is exactly as long as allowed
    // and one more letter makes it too long.
    const std::string longest = "1.0.0-" + std::string(kMaxMarkedVersionLength - 6, 'a');
    struct Case {
        std::string bytes;
        std::optional<std::string> version;
    };
    // A prefix without a proper version does not end the search: in the third case the bare prefix
    // and the two-part 0.1 are passed over and 0.2.0 is found.
    const Case cases[] = {
        {junk + marked("0.1.4") + junk, "0.1.4"},
        {marked("1.2.3-rc.1+build.5"), "1.2.3-rc.1+build.5"},
        // The prefix alone (as the code that looks for it holds it), a mark that is no version, then the mark.
        {std::string(kVersionMarkPrefix) + std::string(1, '\0') + marked("0.1") + marked("0.2.0"), "0.2.0"},
        {std::string(kVersionMarkPrefix) + "0.1.4", std::nullopt},  // cut off before its NUL
        {marked(longest), longest},
        {marked(longest + "a"), std::nullopt},  // too long
        {junk, std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(find_version_mark(c.bytes), c.version) << c.bytes;
}

}  // namespace
}  // namespace vanto::shell
