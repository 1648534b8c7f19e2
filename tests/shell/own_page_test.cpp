/*
 * Checks the HTML page the shell builds itself when the service is unreachable or its page has
 * stopped. The markup is searched as text, first for what it must offer and must not load, then
 * for hostile characters in the name and the retry URL.
 */
#include "shell/rules/own_page.h"

#include <gtest/gtest.h>

namespace vanto::shell {
namespace {

TEST(OwnPage, NamesTheProductSaysWhatHappenedAndOffersRetryAndTheWindowStrip) {
    for (const auto reason : {OwnPageReason::unreachable, OwnPageReason::page_stopped}) {
        const std::string html = own_page_html("VANTO", reason, "https://vanto.app/app");
        EXPECT_TRUE(html.starts_with("<!doctype html>")) << html;
        EXPECT_NE(html.find("<title>VANTO</title>"), std::string::npos);
        const std::string_view message = reason == OwnPageReason::unreachable ? kUnreachableText : kPageStoppedText;
        // The brackets around the message require it to be the whole text of an element.
        EXPECT_NE(html.find(">" + std::string(message) + "<"), std::string::npos);
        EXPECT_NE(html.find("<button id=\"retry\" data-url=\"https://vanto.app/app\">Try again</button>"),
                  std::string::npos);
        // The strip: a drag region, minimise and close through the page bridge.
        EXPECT_NE(html.find("<header data-vanto-drag-region>"), std::string::npos);
        EXPECT_NE(html.find("'plugin:window|minimize'"), std::string::npos);
        EXPECT_NE(html.find("'plugin:window|close'"), std::string::npos);
        // Nothing loaded from anywhere: the network is what is missing.
        EXPECT_EQ(html.find("src="), std::string::npos);
        EXPECT_EQ(html.find("href="), std::string::npos);
    }
    // The loop compares with the shared constants and would follow any rewording; this states the
    // words themselves.
    EXPECT_NE(own_page_html("VANTO", OwnPageReason::unreachable, "x").find("cannot be reached"), std::string::npos);
}

// The quote and bracket in the URL would close data-url and its tag if written raw.
TEST(OwnPage, TheRetryUrlAndTheNameCannotLeaveTheirPlace) {
    const std::string html =
        own_page_html("A<b>&'\"", OwnPageReason::unreachable, "https://vanto.app/a?\"><script>x()</script>'");
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_EQ(html.find("<script>x()"), std::string::npos);
    EXPECT_NE(html.find("data-url=\"https://vanto.app/a?&quot;&gt;&lt;script&gt;x()&lt;/script&gt;&#39;\""),
              std::string::npos);
    // The ampersand of the name is escaped once, and those of the new entities not again: &lt;
    // must not become &amp;lt;.
    EXPECT_NE(html.find("<title>A&lt;b&gt;&amp;&#39;&quot;</title>"), std::string::npos);
}

}  // namespace
}  // namespace vanto::shell
