#pragma once

// A stand-in for Windows' toast classes, handed to the toast service through
// its activation-factory seam. It records what the service asks of the system
// and lets a test play the user on the toasts shown: click, dismiss, fail.

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>

#include "shell/win32/notifications.h"

namespace vanto::test {

enum class ToastOutcome { click, cancel, hide, time_out, fail };

class StandInToasts {
public:
    StandInToasts();
    ~StandInToasts();
    StandInToasts(const StandInToasts&) = delete;
    StandInToasts& operator=(const StandInToasts&) = delete;

    // The seam's answer for the three classes the service asks for.
    shell::win32::ActivationFactorySource factories();

    // A failure the notifier's Show answers with from now on (S_OK: none).
    void refuse_shows(HRESULT result);

    // The application ID the service asked for its notifier ("" before).
    std::wstring notifier_id() const;
    std::size_t shown_count() const;
    // The XML document the `index`-th toast shown was made from.
    std::wstring shown_xml(std::size_t index) const;

    // Raises the toast's event on the calling thread, as the system raises it
    // on one of its own. Fails the test if the service did not subscribe.
    void play(std::size_t index, ToastOutcome outcome);

    struct Record;

private:
    std::shared_ptr<Record> record_;
};

}  // namespace vanto::test
