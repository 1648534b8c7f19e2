/*
 * Runs a top-level navigation from the starting event to the served document. The handler decides
 * first; a cancelled navigation returns false with page, id and zoom untouched.
 */
#include "stand_in/navigation.h"

#include "stand_in/keys.h"

namespace vanto::test::stand_in::detail {

bool start_navigation(EngineRecord& record, ICoreWebView2* view, const std::wstring& uri, const std::wstring& page,
                      const std::wstring& referer, bool user_initiated) {
    // The id is only recorded once the navigation goes ahead: after 4, a cancelled attempt carries
    // 5 and so does the next one.
    const UINT64 id = record.last_navigation_id + 1;
    auto args = make<NavigationArgs>(uri, id, referer, user_initiated);
    if (record.on_navigation_starting) record.on_navigation_starting->Invoke(view, args.get());
    const bool cancellable = !(record.about_cancel_ignored && uri.starts_with(L"about:"));
    if (args->cancelled() && cancellable) return false;
    if (record.scripts_pending > 0) ++record.documents_without_scripts;
    record.current_page = page;
    record.current_page_from_string = false;
    record.last_navigation_id = id;
    // A user's zoom holds for the page it was made on; the next one has the
    // web view's own level again
    // (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2controller#put_zoomfactor).
    if (record.zoom != record.host_zoom) zoom_page(record, record.host_zoom);
    // The target page, not the URI announced to the handler, decides whether a document is
    // requested; other schemes leave it empty.
    const bool fetched = page.starts_with(L"https:") || page.starts_with(L"http:");
    record.served_document = fetched ? request_document(record, view, page) : std::string();
    return true;
}

}  // namespace vanto::test::stand_in::detail
