#pragma once

// Clicks on toasts in the notification centre. A desktop program hears of a
// click on a toast that has left the screen (or was shown before the program
// last ended) only through a COM class it names: the Start-menu shortcut's
// System.AppUserModel.ToastActivatorCLSID, or the CustomActivator value of its
// application identity, and the class's LocalServer32 key, from which Windows
// starts the program when it is not running. Windows then calls the class's
// INotificationActivationCallback::Activate with the toast's launch argument
// ("Respond to toast activations", Microsoft Learn).

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "shell/win32/com_ptr.h"
#include "web/result.h"

namespace vanto::shell::win32 {

// The argument Windows starts the program with for an activation.
inline constexpr std::wstring_view kToastActivatedArgument = L"-ToastActivated";

// This build's activator class, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}":
// derived from the service origin, so builds for different services never
// share one; the installer names the same.
std::wstring_view toast_activator_class_id();

// Receives the launch argument of each clicked toast (empty when the toast
// had none); called on the thread the class object was registered on.
using ToastLaunchHandler = std::function<void(const std::wstring& launch)>;

// The class object whose instances (NotificationActivationCallback) pass
// every activation to `handler`.
ComPtr<IClassFactory> make_toast_activator_factory(ToastLaunchHandler handler);

// The class object registered with COM for other processes (the notification
// platform) while this value lives.
class ToastActivatorRegistration {
public:
    static Result<ToastActivatorRegistration> register_class(const CLSID& class_id, IClassFactory* factory);
    ToastActivatorRegistration(ToastActivatorRegistration&& other) noexcept : cookie_(other.cookie_) {
        other.cookie_ = 0;
    }
    ToastActivatorRegistration& operator=(ToastActivatorRegistration&& other) noexcept;
    ToastActivatorRegistration(const ToastActivatorRegistration&) = delete;
    ToastActivatorRegistration& operator=(const ToastActivatorRegistration&) = delete;
    ~ToastActivatorRegistration();

private:
    explicit ToastActivatorRegistration(DWORD cookie) : cookie_(cookie) {}
    DWORD cookie_ = 0;
};

// For the current user: the default value of
// HKEY_CURRENT_USER\Software\Classes\CLSID\<class>\LocalServer32 set to
// "<executable>" -ToastActivated, and the CustomActivator
// value of the application identity's key. Written at every start, so a
// moved copy keeps working.
Result<void> register_toast_activator_for_user(std::wstring_view class_id, const std::wstring& executable,
                                               const std::wstring& application_id);

}  // namespace vanto::shell::win32
