#pragma once

// A COM object for one of WebView2's handler interfaces (one Invoke method)
// that calls a C++ function. WebView2 calls handlers on the thread that
// registered them, the user-interface thread.

#include <unknwn.h>

#include <utility>

#include "shell/win32/com_object.h"
#include "shell/win32/com_ptr.h"

namespace vanto::shell::win32 {

namespace detail {

template <typename Interface, const IID& iid, typename Function, typename... Args>
class ComHandler final : public ComObject<ComInterface<Interface, iid>> {
public:
    explicit ComHandler(Function function) : function_(std::move(function)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

private:
    ~ComHandler() override = default;
    Function function_;
};

template <typename Interface, const IID& iid, typename Function, typename... Args>
ComPtr<Interface> make_handler_for(HRESULT (STDMETHODCALLTYPE Interface::*)(Args...), Function function) {
    return ComPtr<Interface>::adopt(new ComHandler<Interface, iid, Function, Args...>(std::move(function)));
}

}  // namespace detail

// `iid` is the interface's IID_ constant; `function` takes Invoke's arguments
// and returns its HRESULT.
template <typename Interface, const IID& iid, typename Function>
ComPtr<Interface> make_handler(Function function) {
    return detail::make_handler_for<Interface, iid>(&Interface::Invoke, std::move(function));
}

}  // namespace vanto::shell::win32
