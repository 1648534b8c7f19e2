/*
 * Plays the COM side of a context menu request, with plain objects in place of a browser.
 * ContextMenuArgs gives out the same collection and target on every request, so what a handler
 * inserts or removes is what names() lists afterwards. The handler's decision is read back by
 * shown() from two things, the Handled flag and the number of items left. Choosing an item is a
 * separate step: select() calls the handler the host registered on it.
 */
#pragma once

// The stand-in engine's context menu: its items and their collection, what is
// under the pointer, ContextMenuRequested's arguments, and the menu the engine
// offers for a target.

#include <functional>
#include <string>
#include <vector>

#include "stand_in/internals.h"

namespace vanto::test::stand_in::detail {

// The engine's context menu: its items by unlocalized name, the English label
// in lower camel case, "spellCheck" for spelling suggestions and "custom" for
// the host's own; a custom item raises CustomItemSelected when chosen
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2contextmenuitem).
class MenuItem final
    : public ComObject<ComInterface<ICoreWebView2ContextMenuItemBase, IID_ICoreWebView2ContextMenuItem>> {
public:
    MenuItem(std::wstring name, std::wstring label, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind, INT32 id)
        : name_(std::move(name)), label_(std::move(label)), kind_(kind), id_(id) {}
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return copy_out(name_, name); }
    HRESULT STDMETHODCALLTYPE get_Label(LPWSTR* label) override { return copy_out(label_, label); }
    HRESULT STDMETHODCALLTYPE get_CommandId(INT32* id) override { return give(id, id_); }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* kind) override { return give(kind, kind_); }
    // Every item reports itself enabled, whatever the target.
    HRESULT STDMETHODCALLTYPE get_IsEnabled(BOOL* enabled) override { return give(enabled, TRUE); }
    HRESULT STDMETHODCALLTYPE add_CustomItemSelected(ICoreWebView2CustomItemSelectedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        // The name is checked before the pointers, so a null handler on "copy" gives E_INVALIDARG,
        // not E_POINTER.
        if (name_ != L"custom") return E_INVALIDARG;
        if (handler == nullptr || token == nullptr) return E_POINTER;
        // There is one slot: a second registration replaces the first, and the token is 1 both
        // times.
        on_selected_ = ComPtr<ICoreWebView2CustomItemSelectedEventHandler>::retain(handler);
        token->value = 1;
        return S_OK;
    }
    // The token is not looked at, since there is only one handler to drop.
    HRESULT STDMETHODCALLTYPE remove_CustomItemSelected(EventRegistrationToken) override { return drop(on_selected_); }
    const std::wstring& name() const { return name_; }
    const std::wstring& label() const { return label_; }
    // Acts as the user's click. The item passes itself as the sender with null arguments, and
    // without a registered handler nothing happens.
    void select() {
        if (on_selected_) on_selected_->Invoke(this, nullptr);
    }

private:
    std::wstring name_;
    std::wstring label_;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind_;
    INT32 id_;
    ComPtr<ICoreWebView2CustomItemSelectedEventHandler> on_selected_;
};

// An ordered list that holds a reference to each item. Nothing stops the same item from being
// inserted twice.
class MenuItems final
    : public ComObject<
          ComInterface<ICoreWebView2ContextMenuItemCollectionBase, IID_ICoreWebView2ContextMenuItemCollection>> {
public:
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override { return give(count, static_cast<UINT32>(items_.size())); }
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** item) override {
        if (index >= items_.size()) return E_INVALIDARG;
        return give_object(item, items_[index]);
    }
    HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
        if (index >= items_.size()) return E_INVALIDARG;
        // Later items move down by one, so a host that removes while counting upwards must not
        // advance after a removal.
        items_.erase(items_.begin() + index);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InsertValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem* item) override {
        if (item == nullptr) return E_POINTER;
        // An index equal to the count is allowed and appends: with three items, 3 is valid here
        // but E_INVALIDARG for GetValueAtIndex and RemoveValueAtIndex.
        if (index > items_.size()) return E_INVALIDARG;
        // retain, because the caller keeps its own reference; add() uses adopt for the object it
        // has just created.
        items_.insert(items_.begin() + index, ComPtr<ICoreWebView2ContextMenuItem>::retain(item));
        return S_OK;
    }
    void add(std::wstring name, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND) {
        // Ids count from 1 in order of adding, separators included. They are unique as long as
        // nothing is removed in between: with items 1 to 3, removing the first and adding another
        // gives a second 3.
        const INT32 id = static_cast<INT32>(items_.size()) + 1;
        // Copied before name is moved away below. Items made here have equal name and label.
        std::wstring label = name;
        items_.push_back(ComPtr<ICoreWebView2ContextMenuItem>::adopt(new MenuItem(std::move(name), std::move(label), kind, id)));
    }
    void separate() { add(L"separator", COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR); }
    std::vector<std::wstring> names() const;
    MenuItem* find(const std::wstring& name) const;

private:
    std::vector<ComPtr<ICoreWebView2ContextMenuItem>> items_;
};

// Answers from its own copy of the target, so later changes to the caller's MenuTarget do not
// reach the handler.
class ContextMenuTarget final
    : public ComObject<ComInterface<ICoreWebView2ContextMenuTargetBase, IID_ICoreWebView2ContextMenuTarget>> {
public:
    explicit ContextMenuTarget(MenuTarget target) : target_(std::move(target)) {}
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND* kind) override {
        return give(kind, target_.kind);
    }
    HRESULT STDMETHODCALLTYPE get_IsEditable(BOOL* value) override { return give(value, target_.editable); }
    HRESULT STDMETHODCALLTYPE get_IsRequestedForMainFrame(BOOL* value) override {
        return give(value, target_.main_frame);
    }
    // Link and source have no flag of their own: an empty string means there is none, and the
    // Has... getters are derived from that.
    HRESULT STDMETHODCALLTYPE get_HasLinkUri(BOOL* value) override { return give(value, !target_.link.empty()); }
    HRESULT STDMETHODCALLTYPE get_LinkUri(LPWSTR* uri) override { return copy_out(target_.link, uri); }
    HRESULT STDMETHODCALLTYPE get_HasSourceUri(BOOL* value) override { return give(value, !target_.source.empty()); }
    HRESULT STDMETHODCALLTYPE get_SourceUri(LPWSTR* uri) override { return copy_out(target_.source, uri); }
    HRESULT STDMETHODCALLTYPE get_HasSelection(BOOL* value) override { return give(value, target_.selection); }

private:
    MenuTarget target_;
};

class ContextMenuArgs final : public ComObject<ComInterface<ICoreWebView2ContextMenuRequestedEventArgsBase,
                                                            IID_ICoreWebView2ContextMenuRequestedEventArgs>> {
public:
    ContextMenuArgs(ComPtr<ICoreWebView2ContextMenuItemCollection> items, ComPtr<ICoreWebView2ContextMenuTarget> target)
        : items_(std::move(items)), target_(std::move(target)) {}
    HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** items) override {
        return give_object(items, items_);
    }
    HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** target) override {
        return give_object(target, target_);
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return give(handled, handled_); }
    // A handler may set this more than once; the value left when it returns decides.
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override { return store(handled_, handled); }
    // Handled, the engine shows nothing and runs only a SelectedCommandId the
    // host gives (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2contextmenurequestedeventargs#put_handled).
    bool shown() const {
        UINT32 count = 0;
        items_->get_Count(&count);
        // Any nonzero BOOL counts as handled. A handler that removes every item hides the menu
        // just as Handled does.
        return handled_ == FALSE && count > 0;
    }

private:
    ComPtr<ICoreWebView2ContextMenuItemCollection> items_;
    ComPtr<ICoreWebView2ContextMenuTarget> target_;
    BOOL handled_ = FALSE;
};

// The engine's own menu for `target`, as a browser's: its history and page
// commands, the editing commands in a field (the spelling suggestions first
// for a misspelled word), the link's and the image's commands, and Inspect
// while the developer tools are on.
ComPtr<MenuItems> default_menu(const MenuTarget& target, bool dev_tools);

// Offers `target`'s menu to `handler`; the menu shows unless the handler took it.
MenuOutcome offer_context_menu(ICoreWebView2* view, const MenuTarget& target, bool dev_tools,
                               const std::function<HRESULT(ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs*)>& handler,
                               ComPtr<ICoreWebView2ContextMenuItemCollection>* shown_menu);

}  // namespace vanto::test::stand_in::detail
