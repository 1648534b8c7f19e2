// The fatal path as a parent process sees it: the message on standard error
// and the fail-fast status, read with GetExitCodeProcess (a POSIX exit status
// would keep only its low 8 bits).

#include <gtest/gtest.h>

#include "win32_test_support.h"

namespace vanto::shell::win32 {
namespace {

constexpr DWORD kFailFastStatus = 0xC0000409;

TEST(FailFast, WritesTheMessageThenEndsWithTheFailFastStatus) {
    const test::ProcessEnd end =
        test::run_process(test::sibling_path(L"vanto_win32_probe.exe"), {L"fatal", L"broken invariant: caf\u00e9"});
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.exit_code, kFailFastStatus);
    EXPECT_EQ(end.standard_error, "broken invariant: caf\xc3\xa9\n");
}

}  // namespace
}  // namespace vanto::shell::win32
