/*
 * Builds the menu for a target, lets the host's handler change it and reports what would be on
 * screen. offer_context_menu wraps the menu and the target in event arguments, calls the handler
 * and then reads the same menu object again, so the handler's edits appear in the outcome.
 * run_context_menu does this without a web view, for handlers that need just an environment.
 */
#include "stand_in/context_menu.h"

#include <memory>

#include "stand_in/web_engine.h"

namespace vanto::test::stand_in {

namespace detail {

std::vector<std::wstring> MenuItems::names() const {
    std::vector<std::wstring> shown;
    for (const auto& item : items_) {
        // The cast is unchecked, so a collection may hold only MenuItem objects, although
        // InsertValueAtIndex accepts any item pointer.
        const auto* entry = static_cast<const MenuItem*>(item.get());
        // The host's own items by their label.
        shown.push_back(entry->name() == L"separator" ? L"-"
                        : entry->name() == L"custom"  ? entry->label()
                                                      : entry->name());
    }
    return shown;
}

// Gives the first match or null. With several spelling suggestions, "spellCheck" finds the first
// one. The pointer is borrowed: it carries no reference and is good only while something still
// holds the item.
MenuItem* MenuItems::find(const std::wstring& name) const {
    for (const auto& item : items_) {
        auto* entry = static_cast<MenuItem*>(item.get());
        if (entry->name() == name || (entry->name() == L"custom" && entry->label() == name)) return entry;
    }
    return nullptr;
}

// Each group adds its own separator, and none is trimmed at the end: a link without developer
// tools gives openLinkInNewWindow, saveLinkAs, copyLink and "-". An editable target skips the
// selection branch, so "copy" is not listed twice.
ComPtr<MenuItems> default_menu(const MenuTarget& target, bool dev_tools) {
    auto menu = make<MenuItems>();
    if (target.editable) {
        for (int i = 0; i < target.spelling_suggestions; ++i) menu->add(L"spellCheck");
        if (target.spelling_suggestions > 0) menu->separate();
        for (const wchar_t* name : {L"undo", L"redo"}) menu->add(name);
        menu->separate();
        for (const wchar_t* name : {L"cut", L"copy", L"paste", L"pasteAsPlainText", L"selectAll"}) menu->add(name);
        menu->separate();
        menu->add(L"emoji");
    } else if (target.selection) {
        menu->add(L"copy");
        menu->add(L"searchTheWebFor");
        menu->separate();
    }
    if (!target.link.empty()) {
        for (const wchar_t* name : {L"openLinkInNewWindow", L"saveLinkAs", L"copyLink"}) menu->add(name);
        menu->separate();
    }
    if (target.kind == COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_IMAGE) {
        for (const wchar_t* name : {L"openImageInNewWindow", L"saveImageAs", L"copyImage", L"copyImageLink"}) {
            menu->add(name);
        }
        menu->separate();
    }
    // Only a bare page gets these. A target that matches no group, with developer tools off,
    // leaves the menu empty, and an empty menu does not count as shown.
    if (!target.editable && !target.selection && target.link.empty() &&
        target.kind == COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE) {
        for (const wchar_t* name : {L"back", L"forward", L"reload"}) menu->add(name);
        menu->separate();
        for (const wchar_t* name : {L"saveAs", L"print", L"share"}) menu->add(name);
        menu->separate();
    }
    if (dev_tools) menu->add(L"inspect");
    return menu;
}

MenuOutcome offer_context_menu(ICoreWebView2* view, const MenuTarget& target, bool dev_tools,
                               const std::function<HRESULT(ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs*)>& handler,
                               ComPtr<ICoreWebView2ContextMenuItemCollection>* shown_menu) {
    auto menu = default_menu(target, dev_tools);
    auto target_object = make<ContextMenuTarget>(target);
    auto args = make<ContextMenuArgs>(ComPtr<ICoreWebView2ContextMenuItemCollection>::retain(menu.get()),
                                      ComPtr<ICoreWebView2ContextMenuTarget>::retain(target_object.get()));
    MenuOutcome outcome;
    if (handler) {
        outcome.raised = true;
        // The handler's HRESULT is ignored; only what it did to the arguments and the menu counts,
        // and it must have done so by the time it returns.
        handler(view, args.get());
    }
    outcome.shown = args->shown();
    if (outcome.shown) outcome.names = menu->names();
    // The caller may pass null. Otherwise the pointer is overwritten even when nothing is shown,
    // so no earlier menu lingers in it.
    if (shown_menu != nullptr) {
        *shown_menu = outcome.shown ? ComPtr<ICoreWebView2ContextMenuItemCollection>::retain(menu.get())
                                    : ComPtr<ICoreWebView2ContextMenuItemCollection>();
    }
    return outcome;
}

}  // namespace detail

MenuOutcome run_context_menu(
    const MenuTarget& target, bool dev_tools,
    const std::function<HRESULT(ICoreWebView2Environment*, ICoreWebView2ContextMenuRequestedEventArgs*)>& handler) {
    // The environment has a new record of its own, so nothing carries over between runs. The
    // lambda swaps it in for the null view, and its captures by reference hold because it is
    // called before this function returns.
    auto environment = detail::make<detail::Environment>(std::make_shared<EngineRecord>());
    return detail::offer_context_menu(
        nullptr, target, dev_tools,
        [&](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
            return handler(environment.get(), args);
        },
        nullptr);
}

}  // namespace vanto::test::stand_in
