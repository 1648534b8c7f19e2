#pragma once

// What the stand-in engine's parts share: the message-loop queue their
// completions run from, the way they hand values out and take them in as the
// engine's interfaces do, and the one-handler slots of their events. Not part
// of the tests' interface (stand_in_engine.h).

#include <windows.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/win32/com_object.h"
#include "stand_in/stand_in_engine.h"
#include "stand_in/webview2_bases.h"

namespace vanto::test::stand_in::detail {

using shell::win32::ComInterface;
using shell::win32::ComObject;

// Completion handlers run later, from the thread's message loop, as the
// engine's do. A message-only window carries them.
class Later {
public:
    static void run(std::function<void()> work) {
        Later& self = instance();
        self.queue_.push_back(std::move(work));
        ::PostMessageW(self.window_, WM_APP, 0, 0);
    }

private:
    Later() {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = &procedure;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"vanto-stand-in-engine";
        ::RegisterClassW(&window_class);
        window_ = ::CreateWindowExW(0, L"vanto-stand-in-engine", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    window_class.hInstance, nullptr);
    }
    static Later& instance() {
        static Later later;
        return later;
    }
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message != WM_APP) return ::DefWindowProcW(window, message, wparam, lparam);
        Later& self = instance();
        if (!self.queue_.empty()) {
            auto work = std::move(self.queue_.front());
            self.queue_.pop_front();
            work();
        }
        return 0;
    }
    HWND window_ = nullptr;
    std::deque<std::function<void()>> queue_;
};

// A string the caller frees with CoTaskMemFree, as every string getter of the engine's gives.
inline HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    auto* copy = static_cast<wchar_t*>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    *out = copy;
    return S_OK;
}

inline std::wstring take(LPWSTR text) {
    std::wstring copy = text != nullptr ? text : L"";
    ::CoTaskMemFree(text);
    return copy;
}

template <typename T, typename... Args>
ComPtr<T> make(Args&&... args) {
    return ComPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

// A getter's answer through its out-parameter (a bool as TRUE or FALSE).
template <typename Out, typename Value>
HRESULT give(Out* out, const Value& value) {
    *out = value;
    return S_OK;
}

// A new reference to `object` through a getter's out-parameter.
template <typename Interface>
HRESULT give_object(Interface** out, const ComPtr<Interface>& object) {
    *out = ComPtr<Interface>(object).detach();
    return S_OK;
}

// A setter's value kept: any BOOL but FALSE is true, a null string is empty.
template <typename Slot, typename Value>
HRESULT store(Slot& slot, Value value) {
    slot = value;
    return S_OK;
}
inline HRESULT store(bool& slot, BOOL value) {
    slot = value != FALSE;
    return S_OK;
}
inline HRESULT store(std::wstring& slot, LPCWSTR value) {
    slot = value != nullptr ? value : L"";
    return S_OK;
}

// An event's one handler, as the shell registers it, kept in the record.
template <typename Handler>
HRESULT keep(ComPtr<Handler>& slot, Handler* handler, EventRegistrationToken* token) {
    if (handler == nullptr || token == nullptr) return E_POINTER;
    slot = ComPtr<Handler>::retain(handler);
    token->value = reinterpret_cast<INT64>(handler);
    return S_OK;
}

template <typename Handler>
HRESULT drop(ComPtr<Handler>& slot) {
    slot.reset();
    return S_OK;
}

// An interface's add_<Event> and remove_<Event>, its one handler kept in `slot`.
#define VANTO_STAND_IN_EVENT(Event, Handler, slot)                                                      \
    HRESULT STDMETHODCALLTYPE add_##Event(Handler* handler, EventRegistrationToken* token) override { \
        return keep(slot, handler, token);                                                            \
    }                                                                                                 \
    HRESULT STDMETHODCALLTYPE remove_##Event(EventRegistrationToken) override { return drop(slot); }

// Whether a filter's URI pattern takes `uri`: `*` stands for any run of characters.
bool pattern_takes(std::wstring_view pattern, std::wstring_view uri);

// The request for a document that is about to load, raised through
// WebResourceRequested when a filter with the document context takes its URI
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2#add_webresourcerequested):
// what the shell puts there is the document; otherwise the network answers.
std::string request_document(EngineRecord& record, ICoreWebView2* view, const std::wstring& uri);

}  // namespace vanto::test::stand_in::detail
