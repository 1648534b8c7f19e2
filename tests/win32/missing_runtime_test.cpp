// vanto.exe on a machine without the WebView2 runtime (as under Wine): the
// window shell shows the missing-runtime task dialog, and once it is closed
// the process takes the fatal path.

#include <gtest/gtest.h>

#include <string>

#include "win32_test_support.h"

namespace vanto::shell::win32 {
namespace {

constexpr DWORD kFailFastStatus = 0xC0000409;

TEST(MissingRuntime, ShowsTheErrorDialogThenEndsOnTheFatalPath) {
    test::ProcessRun run = test::start_process(test::sibling_path(L"vanto.exe"), {});
    ASSERT_TRUE(run.process);
    const HWND dialog = test::wait_for_error_dialog(::GetProcessId(run.process.get()));
    ASSERT_NE(dialog, nullptr) << "no dialog titled \"Error\" appeared";
    const std::wstring all = test::dialog_texts(dialog);
    const std::wstring page = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";
    EXPECT_NE(all.find(L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from "),
              std::wstring::npos)
        << test::narrow(all);
    EXPECT_NE(all.find(L"<A HREF=\"" + page + L"\">" + page + L"</A>"), std::wstring::npos) << test::narrow(all);
    EXPECT_NE(all.find(L"\n\nYou may have it installed on another user account, but it is not available for this one."),
              std::wstring::npos)
        << test::narrow(all);

    // The process waits for the dialog: still running until it is closed.
    EXPECT_EQ(::WaitForSingleObject(run.process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);

    const test::ProcessEnd end = test::wait_for_process(run, 30000);
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.exit_code, kFailFastStatus);
    EXPECT_EQ(end.standard_error,
              "error while setting up VANTO: could not find the WebView2 runtime (0x80070002)\n");
}

}  // namespace
}  // namespace vanto::shell::win32
