/*
 * Receives toast clicks through COM and passes their launch arguments to one handler. A class
 * object from make_toast_activator_factory is published by
 * ToastActivatorRegistration::register_class; COM then asks it for an Activator, whose Activate
 * calls the handler. Separately, register_toast_activator_for_user writes the registry values that
 * let Windows find the class and start the program. The class ID must be the same in both places.
 */
#include "shell/win32/toast_activator.h"

#include <objbase.h>

#include <cstdio>

#include "shell/win32/com_object.h"
#include "shell/win32/com_ptr.h"
#include "shell/win32/notification_activation_callback.h"
#include "shell/win32/os_error.h"
#include "shell/win32/toast_identity.h"
#include "shell/win32/unique_handle.h"

#ifndef VANTO_TOAST_ACTIVATOR_CLSID
#error "the build names the toast activator's class ID"
#endif

namespace vanto::shell::win32 {

namespace {

// Holds its own copy of the handler, so an instance that COM still references keeps working after
// the factory is gone. Whatever the handler captures must live as long.
class Activator final
    : public ComObject<ComInterface<NotificationActivationCallback, kNotificationActivationCallbackIid>> {
public:
    explicit Activator(ToastLaunchHandler handler) : handler_(std::move(handler)) {}
    HRESULT STDMETHODCALLTYPE Activate(LPCWSTR, LPCWSTR invoked_arguments, const NotificationUserInputData*,
                                       ULONG) override {
        // The toast's launch argument, NULL when it had none.
        if (handler_) handler_(invoked_arguments != nullptr ? std::wstring(invoked_arguments) : std::wstring());
        return S_OK;
    }

private:
    ToastLaunchHandler handler_;
};

class ActivatorFactory final : public ComObject<ComInterface<IClassFactory, IID_IClassFactory>> {
public:
    explicit ActivatorFactory(ToastLaunchHandler handler) : handler_(std::move(handler)) {}
    // The result is nulled before anything can fail, so a refused request leaves no stray pointer
    // with the caller. Aggregation is refused because the activator has no support for an outer
    // object.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto activator = ComPtr<Activator>::adopt(new Activator(handler_));
        // By COM's rules a successful QueryInterface gives the caller a reference of its own, so
        // the object outlives the local pointer; for an unsupported interface it goes away with
        // that pointer.
        return activator->QueryInterface(iid, out);
    }
    // Accepts the lock without counting it, so a client's lock does not extend the life of the
    // process.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    ToastLaunchHandler handler_;
};

// Creates the key, missing parents included, or opens the existing one, then sets one string
// value. A null name sets the key's default value.
Result<void> write_string(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    HKEY raw_key = nullptr;
    LSTATUS status = ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                       nullptr, &raw_key, nullptr);
    if (status != ERROR_SUCCESS) return os_error("cannot create the registry key", "RegCreateKeyExW", static_cast<DWORD>(status));
    UniqueKey key(raw_key);
    // The registry counts bytes and wants the terminating NUL included: L"ab" is 3 characters of 2
    // bytes, so 6.
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    status = ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    if (status != ERROR_SUCCESS) return os_error("cannot write the registry value", "RegSetValueExW", static_cast<DWORD>(status));
    return success();
}

}  // namespace

std::wstring_view toast_activator_class_id() { return VANTO_TOAST_ACTIVATOR_CLSID; }

ComPtr<IClassFactory> make_toast_activator_factory(ToastLaunchHandler handler) {
    return ComPtr<IClassFactory>::adopt(new ActivatorFactory(std::move(handler)));
}

// COM must already be initialised on the calling thread. REGCLS_MULTIPLEUSE lets one registration
// serve repeated activations, and COM keeps its reference to the factory until the cookie is
// revoked.
Result<ToastActivatorRegistration> ToastActivatorRegistration::register_class(const CLSID& class_id,
                                                                              IClassFactory* factory) {
    DWORD cookie = 0;
    const HRESULT result =
        ::CoRegisterClassObject(class_id, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    if (FAILED(result)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
        return make_error(std::string("cannot register the toast activator (HRESULT ") + code + ")");
    }
    return ToastActivatorRegistration(cookie);
}

// Revokes the registration held so far before taking over the other one. A zero cookie means
// nothing is held, so the emptied source revokes nothing when it is destroyed.
ToastActivatorRegistration& ToastActivatorRegistration::operator=(ToastActivatorRegistration&& other) noexcept {
    if (this != &other) {
        if (cookie_ != 0) (void)::CoRevokeClassObject(cookie_);
        cookie_ = other.cookie_;
        other.cookie_ = 0;
    }
    return *this;
}

// Must run while COM is still initialised, so the value has to go before CoUninitialize.
ToastActivatorRegistration::~ToastActivatorRegistration() {
    if (cookie_ != 0) (void)::CoRevokeClassObject(cookie_);
}

Result<void> register_toast_activator_for_user(std::wstring_view class_id, const std::wstring& executable,
                                               const std::wstring& application_id) {
    const std::wstring server = L"Software\\Classes\\CLSID\\" + std::wstring(class_id) + L"\\LocalServer32";
    // The quotes keep a path with spaces in one piece when Windows splits the command line.
    auto written = write_string(HKEY_CURRENT_USER, server, nullptr,
                                L"\"" + executable + L"\" " + std::wstring(kToastActivatedArgument));
    // The identity is pointed at the class only once the class's server command is in place.
    if (!written) return written;
    return write_string(HKEY_CURRENT_USER, std::wstring(kApplicationIdsKey) + L"\\" + application_id,
                        L"CustomActivator", std::wstring(class_id));
}

}  // namespace vanto::shell::win32
