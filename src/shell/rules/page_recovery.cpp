#include "shell/rules/page_recovery.h"

namespace vanto::shell {

void PageRecovery::load_started(WindowLoad load) noexcept {
    own_page_uncommitted_ = load == WindowLoad::own_page;
    // From the reload on, a failure is the reload's own.
    if (load == WindowLoad::service) web_process_ended_ = false;
}

CommitOf PageRecovery::committed() noexcept {
    web_process_ended_ = false;
    if (own_page_uncommitted_) {
        own_page_uncommitted_ = false;
        return CommitOf::own_page;
    }
    offline_ = false;
    return CommitOf::service;
}

void PageRecovery::web_process_ended() noexcept { web_process_ended_ = true; }

}  // namespace vanto::shell
