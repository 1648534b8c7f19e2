#pragma once

// The XML document of a Windows toast that shows a page's notification: its
// title and body as text, and nothing else (no actions, inputs, images or
// sound of its own), so the system's defaults apply to everything but the text.

#include <string>
#include <string_view>

namespace vanto::shell {

// `text` as XML 1.0 character data, UTF-8: "&", "<", ">", '"' and "'" become
// entity references, and whatever a document cannot hold becomes U+FFFD:
// each ill-formed UTF-8 subpart, an encoded surrogate (a lone one as a page's
// string may carry it), and the characters outside XML's Char production
// (controls other than tab, line feed and carriage return, U+FFFE, U+FFFF).
std::string xml_character_data(std::string_view text);

// <toast><visual><binding template="ToastGeneric"> with the title as the first
// text element and, when there is one, the body as the second. A non-empty
// `launch` is the toast's launch attribute: what the system hands back when
// the toast is clicked in the notification centre.
std::string toast_document(std::string_view title, std::string_view body, std::string_view launch = {});

}  // namespace vanto::shell
