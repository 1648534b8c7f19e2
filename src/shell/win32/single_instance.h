#pragma once

// One instance per application identifier and log-on session. The first
// launch owns a named mutex and a hidden window; a later launch finds that
// window and hands its launch over in one WM_COPYDATA message.

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/contract/services.h"
#include "shell/win32/unique_handle.h"
#include "web/result.h"

namespace vanto::shell::win32 {

// Named after the identifier, with no "Global\" prefix: local to the session.
struct InstanceNames {
    std::wstring mutex;         // "<identifier>-sim"
    std::wstring window_class;  // "<identifier>-sic"
    std::wstring window_title;  // "<identifier>-siw"
};

Result<InstanceNames> instance_names(std::string_view identifier);

struct InstanceClaim {
    UniqueHandle mutex;            // owned by this launch when it is the first
    bool another_instance_runs = false;
};

// Creates the named mutex, owned. When it already exists another instance runs
// (or is starting or ending); the handle is then held only until it is dropped.
Result<InstanceClaim> claim_instance(const InstanceNames& names);

// The first instance's hidden handover window. Each handover of a known kind
// is decoded and passed to `on_handover` on the thread that created the host
// (the one that runs the message loop), one at a time, and answered with 1.
class SingleInstanceHost {
public:
    using HandoverHandler = std::function<void(Launch)>;

    static Result<std::unique_ptr<SingleInstanceHost>> create(const InstanceNames& names, UniqueHandle mutex,
                                                              HandoverHandler on_handover);
    ~SingleInstanceHost() = default;
    SingleInstanceHost(const SingleInstanceHost&) = delete;
    SingleInstanceHost& operator=(const SingleInstanceHost&) = delete;

    HWND window() const noexcept { return window_.get(); }

private:
    explicit SingleInstanceHost(HandoverHandler on_handover) : on_handover_(std::move(on_handover)) {}
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_copy_data(const COPYDATASTRUCT& data);

    HandoverHandler on_handover_;
    // A handler that pumps messages lets the next handover in; it waits here
    // until the one being handled has finished.
    bool handling_ = false;
    std::deque<Launch> waiting_;

    UniqueHandle mutex_;
    UniqueWindowClass window_class_;
    UniqueWindow window_;
};

struct HandoverTiming {
    int looks = 40;
    DWORD look_interval_ms = 25;
    UINT answer_timeout_ms = 10000;
    // Told of each look that found no window, before the wait for the next:
    // lets a caller act between looks (a test opens the window there).
    void (*missed_look)(void* context) = nullptr;
    void* missed_look_context = nullptr;
};

enum class HandoverOutcome { delivered, instance_not_found, not_answered };

// A second launch: finds the running instance's window, lets its process take
// the foreground and sends `launch` as one handover of kind 1543. Whatever
// the outcome, the caller then ends with status 0.
HandoverOutcome send_handover(const InstanceNames& names, const Launch& launch, const HandoverTiming& timing = {});

}  // namespace vanto::shell::win32
