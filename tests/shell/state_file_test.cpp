/*
 * Turns entries into the state file's text with state_text and reads them back with
 * parse_state_text, in memory and without touching a disk. The text is a header line, a name=value
 * line for each entry written and a closing end line. The reader takes the whole text or nothing,
 * so a broken form gives no entries at all, while the writer leaves out single entries that would
 * break it.
 */
#include "shell/rules/state_file.h"

#include <gtest/gtest.h>

#include <string>

namespace vanto::shell {
namespace {

TEST(StateFile, TextRoundTripsAndKeepsEveryPartsNames) {
    // The last value holds a = itself, so a line has to be split at its first = and the rest kept
    // as the value.
    const StateEntries entries{{"window.width", "1000"},
                               {"zoom", "125"},
                               {"permission.https://vanto.app.notifications", "granted"},
                               {"note", "a value with = and spaces"}};
    const std::string text = state_text(entries);
    EXPECT_EQ(text.rfind("vanto-state 1\n", 0), 0U);
    EXPECT_EQ(parse_state_text(text), entries);
}

TEST(StateFile, AnythingButAWholeFileReadsAsEmpty) {
    const std::string whole = "vanto-state 1\nwindow.width=1000\nwindow.height=700\nend\n";
    // The uncut text has to parse first; otherwise the cut ones below could read as empty for some
    // other reason.
    ASSERT_EQ(parse_state_text(whole).size(), 2U);
    const std::string cases[] = {
        "",
        "vanto-state 1\nwindow.width=1000\nwindow.height=700\n",   // cut before the last line
        "vanto-state 1\nwindow.width=1000\nwindow.height=700\nend",  // cut inside it
        "vanto-state 1\nwindow.width=1000\nwindow.heig",
        "vanto-state 2\nwindow.width=1000\nend\n",
        "\nvanto-state 1\nend\n",
        "vanto-state 1\nno equals sign\nend\n",
        "vanto-state 1\n=1000\nend\n",
        "vanto-state 1\nwin dow=1000\nend\n",
        "vanto-state 1\nwindow.width=1000\nend\ntrailing\n",
        std::string("vanto-state 1\nwindow.width=10\0" "00\nend\n", 33),
        "vanto-state 1\nwindow.width=1000\r\nend\n",
        "vanto-state 1\n" + std::string(kMaxStateFileBytes, 'a') + "=1\nend\n",
    };
    for (const std::string& text : cases) EXPECT_TRUE(parse_state_text(text).empty()) << text.substr(0, 80);
}

TEST(StateFile, EntriesThatCannotBeReadBackAreNotWritten) {
    // Written as it stands, the line break in "a\nb" would leave a line b without a =, and the
    // reader would then give up the good entry as well.
    const StateEntries entries{{"good", "1"}, {"bad name", "1"}, {"bad=name", "1"}, {"line", "a\nb"}, {"", "x"}};
    EXPECT_EQ(parse_state_text(state_text(entries)), (StateEntries{{"good", "1"}}));
}

}  // namespace
}  // namespace vanto::shell
