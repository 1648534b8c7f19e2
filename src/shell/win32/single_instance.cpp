/*
 * Lets a later launch hand its arguments to the instance already running. instance_names derives
 * the shared object names, and claim_instance tells from the mutex whether another instance
 * exists. The first launch then gives a mutex handle to SingleInstanceHost::create, whose hidden
 * window receives WM_COPYDATA, while a later one calls send_handover. Received launches pass from
 * window_procedure to on_copy_data, which decodes them and queues them for the handler. Both sides
 * must use the same names, and the host's thread must pump messages for a handover to be answered.
 */
#include "shell/win32/single_instance.h"

#include <cstdint>
#include <span>

#include "shell/contract/handover.h"
#include "shell/win32/os_error.h"
#include "shell/win32/utf16.h"

namespace vanto::shell::win32 {

Result<InstanceNames> instance_names(std::string_view identifier) {
    auto wide = to_utf16(identifier);
    if (!wide) return wide.error();
    // A backslash would put the mutex into another object namespace.
    if (wide->empty() || wide->find(L'\\') != std::wstring::npos)
        return make_error("not a usable application identifier");
    return InstanceNames{*wide + L"-sim", *wide + L"-sic", *wide + L"-siw"};
}

Result<InstanceClaim> claim_instance(const InstanceNames& names) {
    ::SetLastError(ERROR_SUCCESS);
    UniqueHandle mutex(::CreateMutexW(nullptr, TRUE, names.mutex.c_str()));
    // CreateMutexW also succeeds when the mutex exists and then reports ERROR_ALREADY_EXISTS, so
    // the last error is cleared before the call and read straight after it, before another call
    // can change it.
    const DWORD error = ::GetLastError();
    if (!mutex) return os_error("cannot create the single-instance mutex", "CreateMutexW", error);
    InstanceClaim claim;
    claim.another_instance_runs = error == ERROR_ALREADY_EXISTS;
    claim.mutex = std::move(mutex);
    return claim;
}

// The host owns the mutex from its first step, so a failure further down releases it with the
// host. Members are destroyed in reverse order of declaration: the window goes before its class,
// which cannot be unregistered while a window of it exists, and the mutex goes last.
Result<std::unique_ptr<SingleInstanceHost>> SingleInstanceHost::create(const InstanceNames& names,
                                                                       UniqueHandle mutex,
                                                                       HandoverHandler on_handover) {
    std::unique_ptr<SingleInstanceHost> host(new SingleInstanceHost(std::move(on_handover)));
    host->mutex_ = std::move(mutex);

    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &SingleInstanceHost::window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = names.window_class.c_str();
    const ATOM atom = ::RegisterClassExW(&window_class);
    if (atom == 0) return last_os_error("cannot register the single-instance window class", "RegisterClassExW", "0");
    host->window_class_ = UniqueWindowClass(atom, instance);

    // A hidden top-level window, never shown: FindWindowW does not see
    // message-only windows.
    ::SetLastError(ERROR_SUCCESS);
    // The host's address travels as the creation parameter and reaches window_procedure while this
    // call is still running. It stays valid because the host lives on the heap and returning the
    // unique_ptr does not move it.
    HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, MAKEINTATOM(atom),
                                    names.window_title.c_str(), WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                    instance, host.get());
    if (window == nullptr) return last_os_error("cannot create the single-instance window", "CreateWindowExW", "no window");
    host->window_.reset(window);
    return host;
}

LRESULT CALLBACK SingleInstanceHost::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    // Null until WM_NCCREATE has stored the host, and an overlapped window gets WM_GETMINMAXINFO
    // before that, so such early messages fall through to DefWindowProcW.
    auto* host = reinterpret_cast<SingleInstanceHost*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COPYDATA && host != nullptr && lparam != 0)
        return host->on_copy_data(*reinterpret_cast<const COPYDATASTRUCT*>(lparam));
    if (message == WM_NCDESTROY) ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// Decodes inside the message because the sender's data is valid only until this returns. If the
// handler pumps messages while launch A is handled and B arrives, the nested call queues B and
// answers 1 at once; the outer loop takes B when A's handler returns. An answer of 1 thus means
// accepted, not yet handled.
LRESULT SingleInstanceHost::on_copy_data(const COPYDATASTRUCT& data) {
    // dwData is 64 bits wide in a 64-bit process. Without this check 0x100000607 would be cut to
    // 0x607, which is 1543, and pass for a known kind.
    if (data.dwData > UINT32_MAX) return 0;
    if (data.cbData != 0 && data.lpData == nullptr) return 0;
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data.lpData), data.cbData);
    auto launch = decode_handover(static_cast<std::uint32_t>(data.dwData), bytes);
    if (!launch) return 0;  // not a kind we handle

    waiting_.push_back(std::move(launch).value());
    if (handling_) return 1;
    handling_ = true;
    while (!waiting_.empty()) {
        // Taken off the queue before the handler runs, so nested calls append behind launches that
        // are still to be handled.
        Launch next = std::move(waiting_.front());
        waiting_.pop_front();
        if (on_handover_) on_handover_(std::move(next));
    }
    handling_ = false;
    return 1;
}

HandoverOutcome send_handover(const InstanceNames& names, const Launch& launch, const HandoverTiming& timing) {
    HWND instance_window = nullptr;
    // The mutex can exist before the window does, hence the repeated looks. With the defaults, 40
    // looks have 39 waits of 25 ms between them, about 975 ms in all, with no wait after the last.
    for (int look = 0; look < timing.looks; ++look) {
        instance_window = ::FindWindowW(names.window_class.c_str(), names.window_title.c_str());
        if (instance_window != nullptr) break;
        if (timing.missed_look != nullptr) timing.missed_look(timing.missed_look_context);
        if (look + 1 < timing.looks) ::Sleep(timing.look_interval_ms);
    }
    if (instance_window == nullptr) return HandoverOutcome::instance_not_found;

    // The running instance brings its window forward when it handles the
    // handover; only a process the user just started may grant it that.
    DWORD process_id = 0;
    // Must come before the send, since the receiver may handle the launch while
    // SendMessageTimeoutW is still waiting. A refusal is ignored and the launch is sent anyway.
    if (::GetWindowThreadProcessId(instance_window, &process_id) != 0 && process_id != 0)
        ::AllowSetForegroundWindow(process_id);

    const std::vector<std::uint8_t> payload = encode_handover(launch);
    // cbData is a DWORD, so a larger size would be truncated by the cast below.
    if (payload.size() > MAXDWORD) return HandoverOutcome::not_answered;
    COPYDATASTRUCT data{};
    data.dwData = kHandoverKindArgs;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = const_cast<std::uint8_t*>(payload.data());
    DWORD_PTR answer = 0;
    const LRESULT sent = ::SendMessageTimeoutW(instance_window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                               SMTO_NORMAL, timing.answer_timeout_ms, &answer);
    return sent != 0 ? HandoverOutcome::delivered : HandoverOutcome::not_answered;
}

}  // namespace vanto::shell::win32
