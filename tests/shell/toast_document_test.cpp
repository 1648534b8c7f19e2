/*
 * Builds the XML of a toast from untrusted text and compares it with documents written out in
 * full. xml_character_data does the groundwork: it escapes the five markup characters and puts
 * U+FFFD in place of what XML cannot hold or what is not valid UTF-8. toast_document puts the
 * title, the body and an optional launch argument into a fixed frame, with the same escaping, so
 * none of them can add an element or an attribute.
 */
#include "shell/rules/toast_document.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vanto::shell {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

std::string fffd(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += kFffd;
    return out;
}

struct TextCase {
    // The name only points at a literal, while the input owns its bytes, because one case ends in
    // a NUL that a plain literal would lose.
    std::string_view name;
    std::string input;
    std::string expected;
};

// The number of replacements is part of what is checked. A control, a non-character or a surrogate
// in its three-byte form gives one, and so does a sequence cut short: E2 82 before x becomes a
// single U+FFFD and the x stays. Overlong forms, values beyond the last code point and bytes that
// cannot start a sequence give one for each byte, so C0 AF gives two and F4 90 80 80 gives four.
TEST(ToastText, IsCharacterDataWithNothingAXmlDocumentCannotHold) {
    const TextCase cases[] = {
        {"plain text", "New message from Ana", "New message from Ana"},
        {"markup characters", R"(<b>&"'</b>)", "&lt;b&gt;&amp;&quot;&apos;&lt;/b&gt;"},
        {"an attempt to add an action",
         R"(x</text><action content="Open" arguments="evil"/><text>)",
         "x&lt;/text&gt;&lt;action content=&quot;Open&quot; arguments=&quot;evil&quot;/&gt;&lt;text&gt;"},
        {"an entity reference stays text", "&amp;&#x1;", "&amp;amp;&amp;#x1;"},
        {"tab, line feed and carriage return stay", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"other C0 controls and NUL", std::string("a\x01" "b\x1F" "c\x0B\x0C", 7) + std::string(1, '\0'),
         "a" + kFffd + "b" + kFffd + "c" + fffd(3)},
        {"DEL and C1 controls are XML characters", "\x7F\xC2\x85", "\x7F\xC2\x85"},
        {"non-characters U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", fffd(2)},
        {"U+FFFD, the last BMP character and the last code point stay", "\xEF\xBF\xBD\xEF\xBF\xBC\xF4\x8F\xBF\xBF",
         "\xEF\xBF\xBD\xEF\xBF\xBC\xF4\x8F\xBF\xBF"},
        {"letters beyond ASCII and an emoji", "Grüße 日本 \xF0\x9F\x98\x80", "Grüße 日本 \xF0\x9F\x98\x80"},
        {"a lone high surrogate", "a\xED\xA0\x80z", "a" + kFffd + "z"},
        {"a lone low surrogate", "\xED\xBF\xBF", kFffd},
        {"a pair encoded as two surrogates", "\xED\xA0\xBD\xED\xB8\x80", fffd(2)},
        {"a lone continuation byte", "a\x80z", "a" + kFffd + "z"},
        {"a truncated sequence before ASCII", "\xE2\x82x", kFffd + "x"},
        {"a truncated sequence at the end", "ok\xF0\x9F\x98", "ok" + kFffd},
        {"an overlong encoding", "\xC0\xAF", fffd(2)},
        {"an overlong three-byte encoding", "\xE0\x80\xAF", fffd(3)},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd(4)},
        {"bytes that never start a sequence", "\xF5\xFF\xFE", fffd(3)},
        {"empty", "", ""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(xml_character_data(c.input), c.expected) << c.name;
}

TEST(ToastDocument, HoldsTheTitleAndTheBodyAsTextAndNothingElse) {
    EXPECT_EQ(toast_document("Ana <ana@example.com>", "Lunch? 🍕 & more"),
              "<toast><visual><binding template=\"ToastGeneric\">"
              "<text>Ana &lt;ana@example.com&gt;</text><text>Lunch? 🍕 &amp; more</text>"
              "</binding></visual></toast>");
    EXPECT_EQ(toast_document("Reminder", ""),
              "<toast><visual><binding template=\"ToastGeneric\"><text>Reminder</text></binding></visual></toast>");
    // The title keeps its text element even when empty, while an empty body gets none. A body of
    // one control character is not empty: it becomes a U+FFFD in a second element.
    EXPECT_EQ(toast_document("", ""),
              "<toast><visual><binding template=\"ToastGeneric\"><text></text></binding></visual></toast>");
    EXPECT_EQ(toast_document("", "\x01"),
              "<toast><visual><binding template=\"ToastGeneric\"><text></text><text>" + kFffd +
                  "</text></binding></visual></toast>");
}

// The launch attribute comes back from a click in the notification centre.
TEST(ToastDocument, CarriesTheLaunchArgumentAsAnEscapedAttribute) {
    EXPECT_EQ(toast_document("Reminder", "", "n=1a2b:7"),
              "<toast launch=\"n=1a2b:7\"><visual><binding template=\"ToastGeneric\"><text>Reminder</text>"
              "</binding></visual></toast>");
    // The first character would close the attribute if it were written raw. Apostrophes are
    // escaped too, although the attribute is enclosed in double quotes.
    EXPECT_EQ(toast_document("t", "", "\"><x a='1'>&"),
              "<toast launch=\"&quot;&gt;&lt;x a=&apos;1&apos;&gt;&amp;\"><visual><binding "
              "template=\"ToastGeneric\"><text>t</text></binding></visual></toast>");
}

TEST(ToastDocument, TakesMegabyteTextsWhole) {
    const std::size_t megabyte = 1 << 20;
    // Each < grows to the four characters of &lt;, so this title alone makes four megabytes of
    // output.
    const std::string title(megabyte, '<');
    std::string body;
    body.reserve(megabyte);
    while (body.size() + 4 <= megabyte) body += "a\x01\xED\xA0";  // a letter, a control, a cut-off surrogate
    const std::string document = toast_document(title, body);

    const std::string open = "<toast><visual><binding template=\"ToastGeneric\"><text>";
    const std::string close = "</text></binding></visual></toast>";
    // The frame is checked at both ends first, so a document cut short stops the test here, before
    // the full comparison.
    ASSERT_EQ(document.compare(0, open.size(), open), 0);
    ASSERT_EQ(document.compare(document.size() - close.size(), close.size(), close), 0);

    std::string expected_title;
    for (std::size_t i = 0; i < megabyte; ++i) expected_title += "&lt;";
    std::string expected_body;
    // Each four-byte unit gives the letter and two replacements, one for the control and one for
    // the ED A0 that the next letter or the end cuts off: 262144 units, seven bytes each once
    // written.
    for (std::size_t i = 0; i < body.size() / 4; ++i) expected_body += "a" + fffd(2);
    EXPECT_EQ(document, open + expected_title + "</text><text>" + expected_body + close);
}

}  // namespace
}  // namespace vanto::shell
