#pragma once

// The portable half of the updater: what the shell does once a window shell
// reports a new version in place (the notice, the page event) and the restart
// into it. Finding, fetching and checking a new version is the platform's.

#include <mutex>
#include <optional>

#include "shell/contract/services.h"
#include "web/result.h"

namespace vanto::shell {

class AppHandle;
class Platform;

class UpdaterService {
public:
    explicit UpdaterService(Platform& platform) : platform_(platform) {}

    // Asks the platform to begin. A platform that cannot is no reason to stop
    // the shell: it keeps running the version it has.
    void start(const AppHandle& app);

    // Any thread. The first report of a version shows the notice and fires the
    // page event; a report of the version already announced changes nothing, so
    // that files replaced one after another make one notice.
    void report_ready(const AppHandle& app, const UpdateReady& ready);

    // The version announced, if any.
    std::optional<UpdateReady> ready() const;

    // Restarts into the announced version; refused while none is.
    Result<void> restart();

private:
    Platform& platform_;
    mutable std::mutex lock_;
    std::optional<UpdateReady> ready_;
};

}  // namespace vanto::shell
