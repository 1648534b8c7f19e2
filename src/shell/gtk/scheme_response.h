#pragma once

// Answers a request of one of the shell's own URL schemes.

#include <webkit/webkit.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vanto::shell::gtk {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The headers that let the frame of `origin` read the answer; none when the
// request named no origin.
HeaderList cross_origin_headers(const std::string& origin);

void finish_scheme_request(WebKitURISchemeRequest* request, unsigned status, const char* content_type,
                           std::string_view body, const HeaderList& headers);

}  // namespace vanto::shell::gtk
