#include "shell/rules/frame_refusals.h"

#include <algorithm>
#include <utility>

#include "web/url.h"

namespace vanto::shell {
namespace {

// A parsed host is an IPv6 address in brackets, or an IPv4 address exactly when its last label is a number (the
// WHATWG URL standard's host parser, https://url.spec.whatwg.org/#host-parsing): neither has a registrable domain.
bool is_address(std::string_view host) noexcept {
    return host.front() == '[' || (host.back() >= '0' && host.back() <= '9');
}

}  // namespace

std::optional<std::string> site_of(std::string_view url, RegistrableDomainOf registrable_domain) {
    const auto parsed = web::parse_url(url);
    if (!parsed || !parsed->has_host() || parsed->host().empty()) return std::nullopt;
    const std::string_view host = parsed->host();
    if (is_address(host) || registrable_domain == nullptr) return std::string(host);
    std::string domain = registrable_domain(host);
    if (domain.empty()) return std::string(host);
    return domain;
}

FrameRefusals::FrameRefusals(std::string_view service_url, RegistrableDomainOf registrable_domain)
    : registrable_domain_(registrable_domain), service_site_(site_of(service_url, registrable_domain)) {}

void FrameRefusals::note_cancelled_load(std::string_view url, std::string_view page_url,
                                        std::chrono::milliseconds now) {
    auto site = site_of(url, registrable_domain_);
    if (!site || site == service_site_ || site == site_of(page_url, registrable_domain_)) return;
    last_cancelled_ = std::move(*site);
    cancelled_at_ = now;
}

std::optional<std::string> FrameRefusals::web_process_ended(std::chrono::milliseconds now) {
    const std::optional<std::chrono::milliseconds> at = std::exchange(cancelled_at_, std::nullopt);
    std::string site = std::exchange(last_cancelled_, std::string());
    // A load cancelled long before, or after (a clock that went wrong), is no cause.
    if (!at || now < *at || now - *at > kLoadEndSpan || site.empty()) return std::nullopt;
    if (std::find(refused_.begin(), refused_.end(), site) != refused_.end()) return std::nullopt;
    if (refused_.size() == kMostRefusedSites) refused_.erase(refused_.begin());
    refused_.push_back(site);
    return site;
}

bool FrameRefusals::refuses(std::string_view url) const {
    const auto site = site_of(url, registrable_domain_);
    return site && std::find(refused_.begin(), refused_.end(), *site) != refused_.end();
}

}  // namespace vanto::shell
