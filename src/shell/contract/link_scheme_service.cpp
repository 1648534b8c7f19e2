/*
 * Finds a link in the launch arguments, remembers it and passes it to listeners. Both the current
 * link and the listener list have a lock of their own, and neither is held while listeners run.
 * Without a link configuration, registering succeeds without doing anything and launches are
 * ignored.
 */
#include "shell/contract/link_scheme_service.h"

#include <algorithm>

#include "shell/contract/platform.h"

namespace vanto::shell {

std::optional<web::Url> find_launch_link(std::span<const std::string> args, std::span<const std::string> schemes) {
    // The program path counts as one, so a path plus a link passes, while a path alone or with two
    // further arguments does not.
    if (args.size() != 2) return std::nullopt;
    auto url = web::parse_url(args[1]);
    if (!url) return std::nullopt;
    const std::string_view scheme = url->scheme();
    const bool listed = std::any_of(schemes.begin(), schemes.end(),
                                    [&](const std::string& configured) { return configured == scheme; });
    if (!listed) return std::nullopt;
    return std::move(url).value();
}

LinkSchemeService::LinkSchemeService(Platform& platform, std::vector<std::string> schemes, std::string identifier,
                                     bool configured)
    : platform_(platform), schemes_(std::move(schemes)), identifier_(std::move(identifier)), configured_(configured) {}

Result<void> LinkSchemeService::register_schemes() {
    if (!configured_) return success();
    for (const std::string& scheme : schemes_) {
        auto registered = platform_.register_link_scheme(scheme, identifier_);
        if (!registered) return registered;
    }
    return success();
}

std::uint64_t LinkSchemeService::add_opened_link_listener(OpenedLinkListener listener) {
    std::lock_guard hold(listeners_lock_);
    const std::uint64_t id = next_listener_id_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void LinkSchemeService::check_launch(std::span<const std::string> args) {
    if (!configured_) return;
    auto link = find_launch_link(args, schemes_);
    if (!link) return;
    // A launch without a link returned above, so the previous current link stays.
    std::vector<web::Url> delivery{*link};
    {
        std::lock_guard hold(current_lock_);
        // Stored before delivery, so a listener that asks for the current link already sees this
        // one.
        current_ = delivery;
    }
    // Listeners run without our locks held: a listener may add another one.
    std::vector<OpenedLinkListener> listeners;
    {
        std::lock_guard hold(listeners_lock_);
        // A listener added during delivery is not in this copy and first hears of the next link.
        for (const auto& entry : listeners_) listeners.push_back(entry.second);
    }
    for (const auto& listener : listeners) listener(delivery);
}

std::vector<web::Url> LinkSchemeService::current_link() const {
    std::lock_guard hold(current_lock_);
    return current_;
}

}  // namespace vanto::shell
