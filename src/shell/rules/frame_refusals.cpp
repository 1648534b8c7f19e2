#include "shell/rules/frame_refusals.h"

#include <algorithm>
#include <utility>

#include "web/url.h"

namespace vanto::shell {

void FrameRefusals::note_cancelled_load(std::string_view url, std::string_view page_url,
                                        std::chrono::milliseconds now) {
    const auto load = web::parse_url(url);
    if (!load) return;
    const auto page = web::parse_url(page_url);
    if (page && load->origin() != "null" && load->origin() == page->origin()) return;
    last_cancelled_.assign(url);
    cancelled_at_ = now;
}

std::optional<std::string> FrameRefusals::web_process_ended(std::chrono::milliseconds now) {
    const std::optional<std::chrono::milliseconds> at = std::exchange(cancelled_at_, std::nullopt);
    std::string url = std::exchange(last_cancelled_, std::string());
    // A load cancelled long before, or after (a clock that went wrong), is no cause.
    if (!at || now < *at || now - *at > kLoadEndSpan || url.empty()) return std::nullopt;
    if (refuses(url)) return std::nullopt;
    if (refused_.size() == kMostRefusedDocuments) refused_.erase(refused_.begin());
    refused_.push_back(url);
    return url;
}

bool FrameRefusals::refuses(std::string_view url) const noexcept {
    return std::find(refused_.begin(), refused_.end(), url) != refused_.end();
}

}  // namespace vanto::shell
