#pragma once

// A COM object for one of WebView2's handler interfaces (one Invoke method)
// that calls a C++ function. WebView2 calls handlers on the thread that
// registered them, the user-interface thread.

#include <unknwn.h>

#include <atomic>
#include <utility>

#include "shell/win32/com_ptr.h"

namespace vanto::shell::win32 {

// IUnknown for an object of the shell's own that answers to one interface
// (`iid`) besides IUnknown, and ends with its last Release.
template <typename Interface>
class SingleInterfaceObject : public Interface {
public:
    explicit SingleInterfaceObject(const IID& iid) : iid_(iid) {}
    SingleInterfaceObject(const SingleInterfaceObject&) = delete;
    SingleInterfaceObject& operator=(const SingleInterfaceObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~SingleInterfaceObject() = default;

private:
    const IID& iid_;
    std::atomic<ULONG> references_{1};
};

namespace detail {

template <typename Interface, typename Function, typename... Args>
class ComHandler final : public SingleInterfaceObject<Interface> {
public:
    ComHandler(const IID& iid, Function function)
        : SingleInterfaceObject<Interface>(iid), function_(std::move(function)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

private:
    ~ComHandler() override = default;
    Function function_;
};

template <typename Interface, typename Function, typename... Args>
ComPtr<Interface> make_handler_for(HRESULT (STDMETHODCALLTYPE Interface::*)(Args...), const IID& iid,
                                   Function function) {
    return ComPtr<Interface>::adopt(new ComHandler<Interface, Function, Args...>(iid, std::move(function)));
}

}  // namespace detail

// `iid` is the interface's IID_ constant; `function` takes Invoke's arguments
// and returns its HRESULT.
template <typename Interface, typename Function>
ComPtr<Interface> make_handler(const IID& iid, Function function) {
    return detail::make_handler_for(&Interface::Invoke, iid, std::move(function));
}

}  // namespace vanto::shell::win32
