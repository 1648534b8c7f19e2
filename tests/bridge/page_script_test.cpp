/*
 * Checks how the platform and version texts are put into the page's script: first on small made-up
 * scripts, then on the embedded bridge script. The first test pins down the order of the two
 * replacements, which shows when an inserted text itself holds a placeholder.
 */
#include "bridge/page_script.h"

#include <gtest/gtest.h>

#include "embedded/desktop_api_js.h"

namespace vanto::bridge {
namespace {

struct PrepareCase {
    std::string script;
    std::string os;
    std::string version;
    std::string prepared;
};

TEST(PageScript, SubstitutesBothPlaceholdersInOrder) {
    // Matches are taken from left to right and must be complete, so surplus underscores or a
    // leftover "PLATFORM__" stay in the text. In the last case the empty platform closes the gap,
    // "__VANTO_VER" and "SION__" join into the version placeholder, and the second replacement
    // turns that into "9".
    const PrepareCase cases[] = {
        {"p='__VANTO_PLATFORM__';v='__VANTO_VERSION__';", "windows", "0.1.3", "p='windows';v='0.1.3';"},
        {"__VANTO_PLATFORM____VANTO_PLATFORM__", "linux", "1", "linuxlinux"},
        {"__VANTO_PLATFORM__PLATFORM__", "x", "1", "xPLATFORM__"},
        {"____VANTO_PLATFORM__", "x", "1", "__x"},
        {"no placeholders", "windows", "0.1.3", "no placeholders"},
        {"", "windows", "0.1.3", ""},
        // Inserted as they are, and the platform goes in first: a platform
        // text holding the version placeholder has it replaced too.
        {"'__VANTO_PLATFORM__'", "__VANTO_VERSION__", "0.1.3", "'0.1.3'"},
        {"'__VANTO_VERSION__'", "windows", "__VANTO_PLATFORM__", "'__VANTO_PLATFORM__'"},
        {"__VANTO_VER__VANTO_PLATFORM__SION__", "", "9", "9"},
    };
    for (const PrepareCase& c : cases) {
        EXPECT_EQ(prepare_page_script(c.script, c.os, c.version), c.prepared) << c.script;
    }
}

TEST(PageScript, PreparedBridgeScriptHasNoPlaceholderLeft) {
    const std::string_view raw = embedded::desktop_api_js_text();
    // Searched with their quotes, because the checks for 'windows' and '0.1.3' below rely on the
    // quotes around each placeholder surviving.
    ASSERT_NE(raw.find("'__VANTO_PLATFORM__'"), std::string_view::npos);
    ASSERT_NE(raw.find("'__VANTO_VERSION__'"), std::string_view::npos);
    const std::string prepared = prepare_page_script(raw, "windows", "0.1.3");
    EXPECT_EQ(prepared.find("__VANTO_PLATFORM__"), std::string::npos);
    EXPECT_EQ(prepared.find("__VANTO_VERSION__"), std::string::npos);
    EXPECT_NE(prepared.find("'windows'"), std::string::npos);
    EXPECT_NE(prepared.find("'0.1.3'"), std::string::npos);
    // The placeholders have 18 and 17 characters, the inserted texts 12 together, so the result
    // must be 23 shorter. A second replacement or a stray character elsewhere would change the
    // sum.
    EXPECT_EQ(prepared.size(), raw.size() - std::string_view("__VANTO_PLATFORM____VANTO_VERSION__").size() +
                                   std::string_view("windows0.1.3").size());
}

}  // namespace
}  // namespace vanto::bridge
