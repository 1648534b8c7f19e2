// vanto.exe on a machine without the WebView2 runtime (as under Wine): the
// window shell shows the missing-runtime task dialog, and once it is closed
// the process takes the fatal path.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32_test_support.h"

namespace vanto::shell::win32 {
namespace {

constexpr DWORD kFailFastStatus = 0xC0000409;

struct FoundDialog {
    DWORD process_id = 0;
    HWND dialog = nullptr;
};

BOOL CALLBACK find_error_dialog(HWND window, LPARAM context) {
    auto& found = *reinterpret_cast<FoundDialog*>(context);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner != found.process_id || !::IsWindowVisible(window)) return TRUE;
    wchar_t title[64] = {};
    ::GetWindowTextW(window, title, 64);
    if (std::wstring(title) != L"Error") return TRUE;
    found.dialog = window;
    return FALSE;
}

BOOL CALLBACK collect_text(HWND child, LPARAM context) {
    auto& texts = *reinterpret_cast<std::vector<std::wstring>*>(context);
    const int length = ::GetWindowTextLengthW(child);
    if (length <= 0) return TRUE;
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(child, text.data(), length + 1)));
    texts.push_back(std::move(text));
    return TRUE;
}

TEST(MissingRuntime, ShowsTheErrorDialogThenEndsOnTheFatalPath) {
    test::ProcessRun run = test::start_process(test::sibling_path(L"vanto.exe"), {});
    ASSERT_TRUE(run.process);
    FoundDialog found{::GetProcessId(run.process.get()), nullptr};
    ASSERT_TRUE(test::pump_messages_until(
        [&] {
            ::EnumWindows(&find_error_dialog, reinterpret_cast<LPARAM>(&found));
            return found.dialog != nullptr;
        },
        60000))
        << "no dialog titled \"Error\" appeared";

    std::vector<std::wstring> texts;
    ::EnumChildWindows(found.dialog, &collect_text, reinterpret_cast<LPARAM>(&texts));
    std::wstring all;
    for (const auto& text : texts) all += text + L"\n";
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
    ::PostMessageW(found.dialog, WM_COMMAND, IDOK, 0);

    const test::ProcessEnd end = test::wait_for_process(run, 30000);
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.exit_code, kFailFastStatus);
    EXPECT_EQ(end.standard_error,
              "error while setting up VANTO: could not find the WebView2 runtime (0x80070002)\n");
}

}  // namespace
}  // namespace vanto::shell::win32
