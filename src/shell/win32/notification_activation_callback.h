#pragma once

// The interface through which Windows reports a click on a toast in the
// notification centre to the program's activator class.

#include <windows.h>

#include <unknwn.h>

namespace vanto::shell::win32 {

// NOTIFICATION_USER_INPUT_DATA and INotificationActivationCallback as
// Microsoft documents them (notificationactivationcallback.h); MinGW has no
// header for them.
struct NotificationUserInputData {
    LPCWSTR key;
    LPCWSTR value;
};

inline constexpr IID kNotificationActivationCallbackIid = {
    0x53e31837, 0x6600, 0x4a81, {0x93, 0x95, 0x75, 0xcf, 0xfe, 0x74, 0x6f, 0x94}};

class NotificationActivationCallback : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE Activate(LPCWSTR application_id, LPCWSTR invoked_arguments,
                                               const NotificationUserInputData* data, ULONG count) = 0;

protected:
    // Ends through Release only.
    ~NotificationActivationCallback() = default;
};

}  // namespace vanto::shell::win32
