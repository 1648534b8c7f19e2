#pragma once

// The one base of every COM object of the shell's own, and of the tests'
// stand-ins for the system's: the engine's handlers, the toast service's
// Windows Runtime delegates, the environment options, the toast activator.
//
// An object implements one or more interfaces. Each is named either as is,
// when its header declares its IID to __uuidof (the system's and widl's
// headers do), or as ComInterface<Interface, IID_...>, with the IID constants
// it answers to: WebView2's headers declare none to __uuidof, and an
// interface that extends earlier versions (ICoreWebView2_27 ...) answers to
// each of theirs through the one pointer.

#include <inspectable.h>
#include <unknwn.h>

#include <atomic>
#include <tuple>
#include <type_traits>

namespace vanto::shell::win32 {

// `Interface`, answering to the IIDs `ids`.
template <typename Interface, const IID&... ids>
struct ComInterface {};

namespace detail {

template <typename Named>
struct InterfaceIds {
    using Type = Named;
    static bool answers(REFIID iid) { return IsEqualIID(iid, __uuidof(Named)); }
};

template <typename Interface, const IID&... ids>
struct InterfaceIds<ComInterface<Interface, ids...>> {
    using Type = Interface;
    static bool answers(REFIID iid) { return (IsEqualIID(iid, ids) || ...); }
};

}  // namespace detail

// A COM object implementing `Interfaces`, each of which derives from IUnknown
// (or IInspectable, for a Windows Runtime object). Made with `new`, it starts
// with one reference, which the maker owns, and deletes itself on its last
// Release, on whichever thread that comes. COM interfaces have no virtual
// destructor by design: the object is only ever deleted by its own Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <typename... Interfaces>
class ComObject : public detail::InterfaceIds<Interfaces>::Type... {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, __uuidof(IUnknown)) || (kInspectable && IsEqualIID(iid, __uuidof(IInspectable)))) {
            *out = static_cast<First*>(this);
        } else {
            (void)((detail::InterfaceIds<Interfaces>::answers(iid)
                        ? (*out = static_cast<typename detail::InterfaceIds<Interfaces>::Type*>(this), true)
                        : false) ||
                   ...);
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
    virtual ~ComObject() = default;

    using First = typename detail::InterfaceIds<std::tuple_element_t<0, std::tuple<Interfaces...>>>::Type;
    static constexpr bool kInspectable =
        (std::is_base_of_v<IInspectable, typename detail::InterfaceIds<Interfaces>::Type> && ...);

private:
    std::atomic<ULONG> references_{1};
};
#pragma GCC diagnostic pop

}  // namespace vanto::shell::win32
