#pragma once

// The band along the window's top that the web view leaves free to resize
// from is painted in the page's colour (rules/page_colour.h), so that no
// stripe of another colour runs above the page. Read from the top-level
// document once its HTML has been parsed (ICoreWebView2_2::DOMContentLoaded);
// a page that changes its colour later keeps the first until its next load.
// Window thread only.

#include <windows.h>

#include <WebView2.h>

#include <memory>
#include <string_view>

#include "shell/win32/com_ptr.h"

namespace vanto::shell::win32 {

class MainWindow;

// Run in the top-level document: its colour as a computed CSS colour (a JSON
// string), empty when it shows none of its own.
extern const wchar_t kPageColourScript[];

class PageColour : public std::enable_shared_from_this<PageColour> {
public:
    HRESULT watch(ICoreWebView2* view, std::weak_ptr<MainWindow> window);
    void unwatch();

private:
    void loaded();
    void answered(std::wstring_view colour_json);

    std::weak_ptr<MainWindow> window_;
    ComPtr<ICoreWebView2_2> view_;
    EventRegistrationToken token_{};
};

}  // namespace vanto::shell::win32
