/*
 * Answers a top-level document's own request from the shell's resource handler when a filter takes
 * it. An empty result means the shell served nothing usable: no filter matched, no handler was
 * installed, or the answer was not a 200.
 */
#include "stand_in/requests.h"

#include <algorithm>

namespace vanto::test::stand_in::detail {

bool pattern_takes(std::wstring_view pattern, std::wstring_view uri) {
    if (pattern.empty()) return uri.empty();
    // A star may stand for nothing, so skip starts at 0. For pattern a*c and abc, skip 0 fails on
    // b and skip 1 leaves c.
    if (pattern.front() == L'*') {
        for (std::size_t skip = 0; skip <= uri.size(); ++skip) {
            if (pattern_takes(pattern.substr(1), uri.substr(skip))) return true;
        }
        return false;
    }
    return !uri.empty() && pattern.front() == uri.front() && pattern_takes(pattern.substr(1), uri.substr(1));
}

std::string request_document(EngineRecord& record, ICoreWebView2* view, const std::wstring& uri) {
    const std::wstring requested = uri.substr(0, uri.find(L'#'));  // no fragment goes out
    const bool filtered = std::any_of(record.filters.begin(), record.filters.end(), [&](const Filter& filter) {
        return (filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT ||
                filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL) &&
               (filter.sources & COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT) != 0 &&
               pattern_takes(filter.uri, requested);
    });
    if (!filtered || !record.on_resource) return {};
    auto request = make<Request>(requested, L"GET", std::map<std::wstring, std::wstring>{}, std::string());
    auto args = make<ResourceArgs>(request.get(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
    record.on_resource->Invoke(view, args.get());
    // Read as soon as Invoke returns, so only a response put during the call counts.
    const Response response = args->response();
    return response.answered && response.status == 200 ? response.body : std::string();
}

}  // namespace vanto::test::stand_in::detail
