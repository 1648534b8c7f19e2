/*
 * Checks how the service origin is written into a quoted literal of the dialog script, for an
 * ordinary origin and for one containing quotes.
 */
#include "bridge/frame_dialogs_script.h"

#include <gtest/gtest.h>

namespace vanto::bridge {
namespace {

TEST(FrameDialogsScript, NamesTheServiceOriginAndNothingThatCouldLeaveItsLiteral) {
    const std::string script = frame_dialogs_script("https://vanto.app:8443");
    EXPECT_NE(script.find("const service = location.origin === 'https://vanto.app:8443';"), std::string::npos);
    EXPECT_EQ(script.find("__SERVICE_ORIGIN__"), std::string::npos);
    for (const char* name : {"'alert'", "'confirm'", "'prompt'", "'print'"}) {
        EXPECT_NE(script.find(name), std::string::npos) << name;
    }
    const std::string hostile = frame_dialogs_script("https://x'); alert(1); ('");
    EXPECT_NE(hostile.find("location.origin === 'https://xalert1'"), std::string::npos);
}

}  // namespace
}  // namespace vanto::bridge
