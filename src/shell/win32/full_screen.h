#pragma once

// A page's element full screen, as the window's: when the engine reports that
// the web view holds a full-screen element
// (ICoreWebView2::add_ContainsFullScreenElementChanged), the shell finds out
// which document's element it is and judges it by the decision table. Allowed,
// the window covers its monitor without its frame until the element leaves
// full screen (the engine's Escape included), then comes back as it was;
// refused, the page is made to leave full screen and the window stays. Window
// thread only.

#include <windows.h>

#include <WebView2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/rules/permission_policy.h"
#include "shell/session/service_identity.h"
#include "shell/win32/com_ptr.h"

namespace vanto::shell::win32 {

class MainWindow;

// Run in the top-level document: whose element fills the screen. "top" for
// the document's own, "service" for a frame the document can reach (of its
// origin), "other" for a frame of another origin, "none" when nothing does.
// The element a document made full screen is its own even where it is a
// frame; inside a frame of another origin nothing can be read, so such a
// frame's is counted as that frame's.
extern const wchar_t kFullScreenOwnerScript[];

// The script's answer (a JSON string) as the table's requester; nothing when nothing fills the screen.
std::optional<Requester> full_screen_requester(std::wstring_view owner_json, bool top_is_service) noexcept;

class FullScreen : public std::enable_shared_from_this<FullScreen> {
public:
    explicit FullScreen(ServiceIdentity service) : service_(std::move(service)) {}
    FullScreen(const FullScreen&) = delete;
    FullScreen& operator=(const FullScreen&) = delete;

    HRESULT watch(ICoreWebView2* view, std::weak_ptr<MainWindow> window);
    // The web view is going: the window comes back from full screen.
    void unwatch();
    bool active() const noexcept { return saved_.has_value(); }

private:
    struct Saved {
        LONG_PTR style = 0;
        WINDOWPLACEMENT placement{};
    };
    void changed();
    void decided(std::wstring_view owner_json);
    void enter(MainWindow& window);
    void leave();

    const ServiceIdentity service_;
    std::weak_ptr<MainWindow> window_;
    ComPtr<ICoreWebView2> view_;
    EventRegistrationToken token_{};
    std::optional<Saved> saved_;
    HWND saved_window_ = nullptr;
};

}  // namespace vanto::shell::win32
