#pragma once

// What the toast service is written against: the Windows Runtime interfaces
// that widl generates from winrt/toast_notifications.idl, combase's string
// and activation functions (looked up at run time, since Windows before 8 has
// none and the shell must still start there), an owning interface pointer,
// and a base for the COM objects the service implements.

#include <windows.h>
#include <activation.h>
#include <roapi.h>
#include <winstring.h>

#include <atomic>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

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

// An owning interface pointer: releases what it holds exactly once.
template <typename T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr& other) noexcept : pointer_(other.pointer_) {
        if (pointer_) pointer_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }

    // Takes over a reference the caller already holds.
    static ComPtr adopt(T* pointer) noexcept {
        ComPtr owned;
        owned.pointer_ = pointer;
        return owned;
    }

    T* get() const noexcept { return pointer_; }
    T* operator->() const noexcept { return pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }

    // For functions that hand out a new reference through an out-parameter.
    T** put() noexcept {
        reset();
        return &pointer_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    void reset() noexcept {
        if (T* old = std::exchange(pointer_, nullptr)) old->Release();
    }

    template <typename U>
    HRESULT as(ComPtr<U>& out) const noexcept {
        if (!pointer_) return E_POINTER;
        return pointer_->QueryInterface(__uuidof(U), out.put_void());
    }

private:
    T* pointer_ = nullptr;
};

// A COM object implementing `Interfaces`, each of which derives from IUnknown
// (delegates) or IInspectable (runtime objects). Made with `new`, it starts
// with one reference, which the maker owns. COM interfaces have no virtual
// destructor by design: the object is only ever deleted by its own Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <typename... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject() = default;
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (iid == __uuidof(IUnknown)) {
            *out = static_cast<First*>(this);
        } else if (kInspectable && iid == __uuidof(IInspectable)) {
            *out = static_cast<First*>(this);
        } else {
            (void)((iid == __uuidof(Interfaces) ? (*out = static_cast<Interfaces*>(this), true) : false) || ...);
        }
        if (*out == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    static constexpr bool kInspectable = (std::is_base_of_v<IInspectable, Interfaces> && ...);

private:
    std::atomic<ULONG> references_{1};
};
#pragma GCC diagnostic pop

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
