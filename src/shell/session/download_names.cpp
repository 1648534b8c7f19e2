#include "shell/session/download_names.h"

#include <utility>

#include "shell/rules/download_policy.h"

namespace vanto::shell {

DownloadNames::Reservation& DownloadNames::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        release();
        held_ = std::move(other.held_);
        name_ = std::move(other.name_);
    }
    return *this;
}

DownloadNames::Reservation::~Reservation() { release(); }

void DownloadNames::Reservation::release() noexcept {
    if (!held_) return;
    const std::lock_guard guard(held_->lock);
    held_->names.erase(name_);
    held_.reset();
}

std::optional<DownloadNames::Reservation> DownloadNames::reserve(const std::string& wanted, const OnDisk& on_disk) {
    // Held while the folder is looked at, so that two searches of one name
    // never both find it free.
    const std::lock_guard guard(held_->lock);
    auto chosen = unique_download_name(
        wanted, [&](const std::string& name) { return held_->names.count(name) != 0 || on_disk(name); });
    if (!chosen) return std::nullopt;
    held_->names.insert(*chosen);
    return Reservation(held_, std::move(*chosen));
}

}  // namespace vanto::shell
