#pragma once

// What a window makes of the loads of its top-level page, so that it never
// stays blank and never replaces a page its user is working in: a load of the
// service that fails shows the shell's own page and is tried again; a load
// that the end of the web content process cut short is left to the reload.
//
// Each load the window starts itself is one of two kinds, and only the load
// started last can commit: starting another one cancels it in the engine.
// Commits in the service's scope are reported here; commits elsewhere are not.

namespace vanto::shell {

enum class WindowLoad {
    service,      // the service's page (the first one, or a reload)
    own_page,     // the shell's own page standing in for an unreachable service
};

enum class CommitOf {
    service,
    own_page,
};

class PageRecovery {
public:
    // The window starts a load of its own.
    void load_started(WindowLoad load) noexcept;

    // A document in the service's scope was committed at the top level: the
    // shell's own page when that is the load the window started last and it
    // has not been committed yet, else the service's (whoever started it).
    CommitOf committed() noexcept;

    // The web content process ended; a reload follows.
    void web_process_ended() noexcept;

    // A top-level load failed: whether the end of the web content process
    // cut it short, which the reload takes care of. A failure of a load
    // started after that is the load's own.
    bool failure_cut_short() const noexcept { return web_process_ended_; }

    // A load of the service failed on its own: the window shows the shell's
    // own page and tries again.
    void service_unreachable() noexcept { offline_ = true; }

    // Whether the window shows the shell's own page for an unreachable
    // service, so that a network that comes back is a reason to try again.
    bool offline() const noexcept { return offline_; }

private:
    bool own_page_uncommitted_ = false;
    bool offline_ = false;
    bool web_process_ended_ = false;
};

}  // namespace vanto::shell
