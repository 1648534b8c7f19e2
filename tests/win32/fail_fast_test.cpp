// The fatal path as a parent process sees it: the message on standard error
// and the fail-fast status, read with GetExitCodeProcess (a POSIX exit status
// would keep only its low 8 bits).

#include <gtest/gtest.h>

#include "win32_test_support.h"

namespace vanto::shell::win32 {
namespace {

constexpr DWORD kFailFastStatus = 0xC0000409;

// A GUI program has no console: the user is shown the same message in a
// dialog titled "Error", and the process ends only once it is closed.
TEST(FailFast, ShowsTheMessageWritesItThenEndsWithTheFailFastStatus) {
    test::ProcessRun run =
        test::start_process(test::sibling_path(L"vanto_win32_probe.exe"), {L"fatal", L"broken invariant: caf\u00e9"});
    ASSERT_TRUE(run.process);
    const HWND dialog = test::wait_for_error_dialog(::GetProcessId(run.process.get()));
    ASSERT_NE(dialog, nullptr) << "no dialog titled \"Error\" appeared";
    EXPECT_NE(test::dialog_texts(dialog).find(L"broken invariant: caf\u00e9\n"), std::wstring::npos)
        << test::narrow(test::dialog_texts(dialog));
    EXPECT_EQ(::WaitForSingleObject(run.process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);

    const test::ProcessEnd end = test::wait_for_process(run, 30000);
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.exit_code, kFailFastStatus);
    EXPECT_EQ(end.standard_error, "broken invariant: caf\xc3\xa9\n");
}

}  // namespace
}  // namespace vanto::shell::win32
