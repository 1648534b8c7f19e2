#include "shell/rules/own_page.h"

namespace vanto::shell {

namespace {

// Covers element text and attributes in either kind of quotes. Each input character is handled
// once, so an ampersand written by a replacement is not escaped again: "a&b" becomes "a&amp;b".
void append_escaped(std::string& html, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&': html += "&amp;"; break;
        case '<': html += "&lt;"; break;
        case '>': html += "&gt;"; break;
        case '"': html += "&quot;"; break;
        case '\'': html += "&#39;"; break;
        default: html += c;
        }
    }
}

}  // namespace

std::string own_page_html(std::string_view product_name, OwnPageReason reason, std::string_view retry_url) {
    const std::string_view message = reason == OwnPageReason::unreachable ? kUnreachableText : kPageStoppedText;
    // Both hints start with a space because they follow the product name directly in the
    // paragraph.
    const std::string_view hint = reason == OwnPageReason::unreachable
                                      ? " will try again by itself when the network is back."
                                      : " will not reload it by itself again.";
    std::string html =
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>";
    append_escaped(html, product_name);
    // The header is the strip the window is moved by. Its span fills the space beside the buttons
    // and carries the drag attribute too.
    html += "</title><style>"
            ":root{font:15px system-ui,sans-serif;color:#1d2430;background:#f4f6fa}"
            "body{margin:0;height:100vh;display:flex;flex-direction:column}"
            "header{display:flex;align-items:center;height:36px;padding:0 6px 0 14px;background:#2b2f36;color:#fff;"
            "user-select:none}"
            "header span{flex:1;font-weight:600}"
            "header button{width:36px;height:28px;border:0;border-radius:4px;background:none;color:#fff;font-size:15px}"
            "header button:hover{background:#454b55}"
            "main{flex:1;display:grid;place-content:center;text-align:center;gap:12px}"
            "main button{font:inherit;padding:6px 18px}"
            "</style></head>\n<body><header data-vanto-drag-region><span data-vanto-drag-region>";
    append_escaped(html, product_name);
    html += "</span><button id=\"minimize\" title=\"Minimize\">&#8211;</button>"
            "<button id=\"close\" title=\"Close\">&#215;</button></header>\n<main><h1 id=\"message\">";
    append_escaped(html, message);
    html += "</h1><p>";
    append_escaped(html, product_name);
    append_escaped(html, hint);
    // The URL sits inside double quotes, so a bare quote in it would end the attribute. The HTML
    // parser undoes the escaping, and the script gets the URL as it was passed in.
    html += "</p><p><button id=\"retry\" data-url=\"";
    append_escaped(html, retry_url);
    html += "\">";
    append_escaped(html, kRetryLabel);
    // If the page has no bridge, `?.` skips the rest of the chain, `catch` included, so a click
    // does nothing instead of throwing. A command that is rejected is ignored as well.
    // `location.replace` puts the retried page in this page's place in the history, so going back
    // does not return here.
    html += "</button></p></main>\n<script>\n"
            "for (const [id, command] of [['minimize', 'plugin:window|minimize'], ['close', 'plugin:window|close']]) {\n"
            "  document.getElementById(id).addEventListener('click', () =>\n"
            "    window.__VANTO_BRIDGE__?.invoke(command, {}).catch(() => {}));\n"
            "}\n"
            "const retry = document.getElementById('retry');\n"
            "retry.addEventListener('click', () => location.replace(retry.dataset.url));\n"
            "</script></body></html>\n";
    return html;
}

}  // namespace vanto::shell
