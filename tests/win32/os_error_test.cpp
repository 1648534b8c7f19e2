// How a failing Win32 call is reported: the step, the call, and the error it
// left, or what it returned when it left none.

#include <gtest/gtest.h>

#include <windows.h>

#include "shell/win32/os_error.h"

namespace vanto::shell::win32 {
namespace {

TEST(OsError, AFailureNamesTheStepTheCallAndARealError) {
    struct Case {
        DWORD last_error;
        std::string expected;
    };
    const Case cases[] = {
        // A call that set no error is reported by its own result, never as "success".
        {ERROR_SUCCESS, "cannot create the window: CreateWindowExW returned no window and set no error"},
        {ERROR_ACCESS_DENIED, "cannot create the window (CreateWindowExW): "},
        {ERROR_NOT_ENOUGH_MEMORY, "cannot create the window (CreateWindowExW): "},
    };
    for (const Case& c : cases) {
        ::SetLastError(c.last_error);
        const std::string message = last_os_error("cannot create the window", "CreateWindowExW", "no window").message;
        EXPECT_TRUE(message.starts_with(c.expected)) << message;
        if (c.last_error == ERROR_SUCCESS) {
            EXPECT_EQ(message, c.expected);
            continue;
        }
        // The system's own text for the code, then the code.
        EXPECT_GT(message.size(), c.expected.size() + 2) << message;
        EXPECT_TRUE(message.ends_with(" (os error " + std::to_string(c.last_error) + ")")) << message;
        EXPECT_EQ(message.find("os error 0"), std::string::npos) << message;
    }
    EXPECT_EQ(os_error("cannot write the registry value", "RegSetValueExW", ERROR_FILE_NOT_FOUND)
                  .message.find("cannot write the registry value (RegSetValueExW): "),
              0u);
}

}  // namespace
}  // namespace vanto::shell::win32
