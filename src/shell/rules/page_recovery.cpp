#include "shell/rules/page_recovery.h"

namespace vanto::shell {

void PageRecovery::load_started(WindowLoad load) noexcept {
    offline_page_uncommitted_ = load == WindowLoad::offline_page;
    // From the reload on, a failure is the reload's own.
    if (load == WindowLoad::service) web_process_ended_ = false;
}

CommitOf PageRecovery::committed() noexcept {
    web_process_ended_ = false;
    if (offline_page_uncommitted_) {
        offline_page_uncommitted_ = false;
        return CommitOf::offline_page;
    }
    offline_ = false;
    return CommitOf::service;
}

void PageRecovery::web_process_ended() noexcept { web_process_ended_ = true; }

}  // namespace vanto::shell
