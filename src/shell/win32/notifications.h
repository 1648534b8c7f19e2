#pragma once

// The notification service on Windows: each notification is shown as a toast
// under the shell's application identifier, and a click on a toast's body
// comes back as one activation report.

#include <windows.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "shell/contract/services.h"
#include "web/result.h"

namespace vanto::shell::win32 {

// Where the service obtains the activation factory of a Windows Runtime class,
// named as the system names it ("Windows.UI.Notifications.ToastNotification").
// The service asks through this alone, so that tests can stand in for the system.
using ActivationFactorySource = std::function<HRESULT(const wchar_t* class_name, REFIID iid, void** factory)>;

// The system's factories: RoGetActivationFactory, found in combase.dll at run time.
ActivationFactorySource system_activation_factories();

class ToastService {
public:
    // Shown toasts are remembered until they are clicked, dismissed or failed,
    // as many as kMaxShownNotifications; past that the oldest is forgotten, and
    // a click on it reports nothing.

    // Starts the service's thread. Nothing of the Windows Runtime is asked for
    // yet, so a system without toasts still gets a running service, and every
    // `show` then fails with the system's reason.
    static Result<std::unique_ptr<ToastService>> start(std::wstring application_id, ActivationListener listener,
                                                       ActivationFactorySource factories);

    ~ToastService();
    ToastService(const ToastService&) = delete;
    ToastService& operator=(const ToastService&) = delete;

    // Any thread but the service's own (a listener must not call it). Shows the
    // toast and waits until the system has taken it or refused it.
    Result<void> show(const Notification& notification);

    // What a click in the notification centre hands the toast activator: each
    // toast's launch argument names it, and the click is reported as a click
    // on the toast on the screen would be (once). Any thread.
    std::function<void(const std::wstring& launch)> launch_handler() const;

    // Any thread; returns at once. A notice of the shell's own (title and
    // body): shown like a notification, but a click on it reaches no page;
    // it calls `on_click`, when given, once, on the service's thread.
    void post_notice(std::string title, std::string body, std::function<void()> on_click = {});

    // Shared by the service and the handlers of every toast it showed; a toast
    // may outlive the service.
    struct State;

private:
    explicit ToastService(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

}  // namespace vanto::shell::win32
