#pragma once

// What the toast service is written against: the Windows Runtime interfaces
// that widl generates from winrt/toast_notifications.idl, combase's string
// and activation functions (looked up at run time, since Windows before 8 has
// none and the shell must still start there), and the IInspectable part of
// the runtime objects the service implements (on com_object.h's base).

#include <windows.h>
#include <activation.h>
#include <roapi.h>
#include <winstring.h>

#include <string>
#include <string_view>
#include <utility>

#include "shell/win32/com_object.h"
#include "shell/win32/com_ptr.h"
#include "toast_notifications.h"
#include "web/result.h"

namespace vanto::shell::win32 {

namespace winrt_dom = ABI::Windows::Data::Xml::Dom;
namespace winrt_toasts = ABI::Windows::UI::Notifications;

// "<what>: <the system's description> (HRESULT 0x80040154)".
Error hresult_error(std::string_view what, HRESULT code);

// combase.dll's functions, or null members on a system that has no Windows Runtime.
struct WinRtFunctions {
    decltype(&::WindowsCreateString) create_string = nullptr;
    decltype(&::WindowsDeleteString) delete_string = nullptr;
    decltype(&::WindowsGetStringRawBuffer) string_buffer = nullptr;
    decltype(&::RoGetActivationFactory) get_activation_factory = nullptr;

    bool complete() const noexcept { return create_string && delete_string && string_buffer && get_activation_factory; }
};

// Looked up once; combase.dll stays loaded for the life of the process.
const WinRtFunctions& winrt_functions();

// An owned HSTRING.
class HString {
public:
    HString() noexcept = default;
    ~HString() { reset(); }
    HString(const HString&) = delete;
    HString& operator=(const HString&) = delete;
    HString(HString&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}

    static Result<HString> make(std::wstring_view text);

    HSTRING get() const noexcept { return value_; }
    void reset() noexcept;

private:
    HSTRING value_ = nullptr;
};

// The text of an HSTRING that someone else owns.
std::wstring_view hstring_view(HSTRING text) noexcept;

// The IInspectable part of a runtime object of our own; nobody asks a handler
// or a stand-in for its class name or its interface list.
template <typename... Interfaces>
class InspectableObject : public ComObject<Interfaces...> {
public:
    HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) override {
        if (count == nullptr || iids == nullptr) return E_POINTER;
        *count = 0;
        *iids = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) override {
        if (name == nullptr) return E_POINTER;
        *name = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override {
        if (level == nullptr) return E_POINTER;
        *level = BaseTrust;
        return S_OK;
    }
};

}  // namespace vanto::shell::win32
