#pragma once

// WebView2's PermissionRequested, answered by the shell's decision table: at
// once, by an answer the user gave before, or (with the event deferred) by a
// prompt of the shell's own, modal to the window. The engine's own prompts
// never show, and its profile keeps no answer: the shell keeps them. Window
// thread only.

#include <windows.h>

#include <WebView2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/permission_desk.h"
#include "shell/win32/com_ptr.h"

namespace vanto::shell::win32 {

class NativeWindow;

// Asks the user `question` with Allow and Block, modal to `owner`; closing it is a Block.
using PermissionPrompt = std::function<PromptAnswer(HWND owner, const std::wstring& question)>;

// The system's task dialog.
PromptAnswer show_permission_prompt(HWND owner, const std::wstring& question);

// The engine's permission kinds in the shell's terms.
CapabilityKind capability_of(COREWEBVIEW2_PERMISSION_KIND kind) noexcept;

class PagePermissions : public std::enable_shared_from_this<PagePermissions> {
public:
    // `state_file` is the shell's state file, which keeps the kept answers between runs.
    PagePermissions(std::string product_name, std::string service_origin, NativePath state_file,
                    PermissionPrompt prompt);

    HRESULT on_permission_requested(ICoreWebView2PermissionRequestedEventArgs* args,
                                    const std::shared_ptr<NativeWindow>& window);
    // The window is going: what waits is denied.
    void deny_all();

private:
    struct Pending {
        ComPtr<ICoreWebView2PermissionRequestedEventArgs> args;
        ComPtr<ICoreWebView2Deferral> deferral;
    };
    void settle(const std::vector<PermissionDesk::Settled>& settled);
    void show_next_prompt(const std::shared_ptr<NativeWindow>& window);

    const std::string service_origin_;
    PermissionPrompt prompt_;
    PermissionDesk desk_;
    std::map<PermissionDesk::Ticket, Pending> pending_;
    PermissionDesk::Ticket next_ticket_ = 1;
};

}  // namespace vanto::shell::win32
