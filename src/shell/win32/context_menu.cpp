#include "shell/win32/context_menu.h"

#include <utility>
#include <vector>

#include "shell/contract/developer_tools.h"
#include "shell/win32/com_handler.h"
#include "shell/win32/com_ptr.h"
#include "shell/win32/engine_text.h"
#include "shell/win32/utf16.h"
#include "shell/win32/web_view.h"

namespace vanto::shell::win32 {
namespace {

// Reads one BOOL property of the target through a pointer to its getter. A getter that fails
// counts as false.
bool flag(HRESULT (STDMETHODCALLTYPE ICoreWebView2ContextMenuTarget::*get)(BOOL*),
          ICoreWebView2ContextMenuTarget* target) {
    BOOL value = FALSE;
    return SUCCEEDED((target->*get)(&value)) && value != FALSE;
}

struct EngineItem {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    std::optional<MenuItem> kind;  // nothing for a separator or an item the window does not offer
    bool separator = false;
};

// The window's own item, run when chosen. Nothing when the engine cannot make one.
ComPtr<ICoreWebView2ContextMenuItem> own_item(ICoreWebView2Environment* environment, std::wstring_view label,
                                              std::function<void()> chosen) {
    auto maker = ComPtr<ICoreWebView2Environment>::retain(environment).query<ICoreWebView2Environment9>(
        IID_ICoreWebView2Environment9);
    if (!maker) return {};
    ComPtr<ICoreWebView2ContextMenuItem> item;
    if (FAILED(maker->CreateContextMenuItem(std::wstring(label).c_str(), nullptr,
                                            COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND, item.put())) ||
        !item) {
        return {};
    }
    EventRegistrationToken token{};
    if (FAILED(item->add_CustomItemSelected(
            make_handler<ICoreWebView2CustomItemSelectedEventHandler, IID_ICoreWebView2CustomItemSelectedEventHandler>(
                [chosen = std::move(chosen)](ICoreWebView2ContextMenuItem*, IUnknown*) -> HRESULT {
                    if (chosen) chosen();
                    return S_OK;
                })
                .get(),
            &token))) {
        return {};
    }
    return item;
}

}  // namespace

std::optional<MenuItem> menu_item_named(std::wstring_view name) {
    // The engine names an item by its English label in lower camel case;
    // spelling suggestions are all "spellCheck". Where browsers word an item
    // differently, each wording is taken.
    struct Named {
        std::wstring_view name;
        MenuItem item;
    };
    static constexpr Named kNames[] = {
        {L"spellCheck", MenuItem::spelling_suggestions},
        {L"addToDictionary", MenuItem::add_to_dictionary},
        {L"undo", MenuItem::undo},
        {L"redo", MenuItem::redo},
        {L"cut", MenuItem::cut},
        {L"copy", MenuItem::copy},
        {L"paste", MenuItem::paste},
        {L"selectAll", MenuItem::select_all},
        {L"copyLink", MenuItem::copy_link_address},
        {L"copyLinkAddress", MenuItem::copy_link_address},
        {L"copyLinkLocation", MenuItem::copy_link_address},
        {L"copyImage", MenuItem::copy_image},
        {L"saveImageAs", MenuItem::save_image_as},
        {L"inspect", MenuItem::inspect},
        {L"inspectElement", MenuItem::inspect},
    };
    // The comparison is exact and case-sensitive: "copyLink" matches, "CopyLink" does not. A name
    // without a row gives nothing, which keeps that item out of the rebuilt menu.
    for (const Named& named : kNames) {
        if (named.name == name) return named.item;
    }
    return std::nullopt;
}

std::optional<std::wstring> folder_the_user_chose(bool offered, const std::string& engine_path) {
    if (!offered) return std::nullopt;
    // A whole path: on a drive (C:\Users\...) or a share (\\server\...).
    const bool drive = engine_path.size() > 3 && engine_path[1] == ':' && (engine_path[2] == '\\' || engine_path[2] == '/');
    const bool share = engine_path.starts_with("\\\\");
    const std::size_t slash = engine_path.find_last_of("\\/");
    if ((!drive && !share) || slash == std::string::npos || slash + 1 >= engine_path.size()) return std::nullopt;
    auto folder = to_utf16(engine_path.substr(0, slash));
    if (!folder) return std::nullopt;
    return std::move(folder).value();
}

HRESULT shape_context_menu(ICoreWebView2Environment* environment, ICoreWebView2ContextMenuRequestedEventArgs* args,
                           bool developer_tools, const ContextMenuChoices& choices) {
    if (args == nullptr) return E_POINTER;
    ComPtr<ICoreWebView2ContextMenuItemCollection> menu;
    ComPtr<ICoreWebView2ContextMenuTarget> target;
    if (FAILED(args->get_MenuItems(menu.put())) || !menu || FAILED(args->get_ContextMenuTarget(target.put())) ||
        !target) {
        // What cannot be read is not shown.
        return args->put_Handled(TRUE);
    }

    // The engine's menu as it came, then emptied.
    std::vector<EngineItem> engine_items;
    UINT32 count = 0;
    (void)menu->get_Count(&count);
    bool misspelled = false;
    for (UINT32 i = 0; i < count; ++i) {
        EngineItem entry;
        if (FAILED(menu->GetValueAtIndex(i, entry.item.put())) || !entry.item) continue;
        COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
        (void)entry.item->get_Kind(&kind);
        LPWSTR name = nullptr;
        const std::wstring item_name = SUCCEEDED(entry.item->get_Name(&name)) ? take_wide(name) : std::wstring();
        entry.separator = kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
        if (!entry.separator) entry.kind = menu_item_named(item_name);
        misspelled = misspelled || entry.kind == MenuItem::spelling_suggestions;
        engine_items.push_back(std::move(entry));
    }
    while (count > 0 && SUCCEEDED(menu->RemoveValueAtIndex(count - 1))) --count;

    HitTest what;
    COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND target_kind = COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE;
    (void)target->get_Kind(&target_kind);
    what.editable = flag(&ICoreWebView2ContextMenuTarget::get_IsEditable, target.get());
    what.misspelled_word = what.editable && misspelled;
    what.selection = flag(&ICoreWebView2ContextMenuTarget::get_HasSelection, target.get());
    what.link = flag(&ICoreWebView2ContextMenuTarget::get_HasLinkUri, target.get());
    what.image = target_kind == COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_IMAGE;
    // A page's own contextmenu handler that took the event kept the engine from asking at all.
    const MenuItems allowed = context_menu_items(MenuContext{what, false, developer_tools});

    // The engine's own separators, put back between groups (one object stands in one place only).
    std::vector<ComPtr<ICoreWebView2ContextMenuItem>> separators;
    for (const EngineItem& entry : engine_items) {
        if (entry.separator) separators.push_back(entry.item);
    }
    std::size_t next_separator = 0;
    std::optional<int> last_group;
    UINT32 at = 0;
    auto append = [&](MenuItem kind, ICoreWebView2ContextMenuItem* item) {
        if (last_group && *last_group != menu_group(kind) && next_separator < separators.size() &&
            SUCCEEDED(menu->InsertValueAtIndex(at, separators[next_separator].get()))) {
            ++next_separator;
            ++at;
        }
        if (SUCCEEDED(menu->InsertValueAtIndex(at, item))) {
            ++at;
            last_group = menu_group(kind);
        }
    };
    std::string link;
    if (what.link) {
        LPWSTR uri = nullptr;
        if (SUCCEEDED(target->get_LinkUri(&uri))) link = take_string(uri);
    }
    for (const MenuItem kind : allowed.items()) {
        bool from_engine = false;
        std::size_t suggestions = 0;
        for (const EngineItem& entry : engine_items) {
            if (entry.kind != kind) continue;
            // The engine offers as many guesses as its dictionary has; the menu keeps the first few.
            if (kind == MenuItem::spelling_suggestions && ++suggestions > kMaxSpellingSuggestions) continue;
            append(kind, entry.item.get());
            from_engine = true;
        }
        if (from_engine) {
            if (kind == MenuItem::save_image_as && choices.offer_image_save) {
                LPWSTR source = nullptr;
                BOOL has_source = FALSE;
                if (SUCCEEDED(target->get_HasSourceUri(&has_source)) && has_source &&
                    SUCCEEDED(target->get_SourceUri(&source))) {
                    choices.offer_image_save(take_string(source));
                }
            }
            continue;
        }
        if (kind == MenuItem::open_link_in_browser && !link.empty()) {
            auto item = own_item(environment, kOpenLinkInBrowserLabel, [open = choices.open_in_browser, link] {
                if (open) open(link);
            });
            if (item) append(kind, item.get());
        }
    }
    UINT32 left = 0;
    (void)menu->get_Count(&left);
    if (left == 0) return args->put_Handled(TRUE);
    return S_OK;
}

HRESULT WebView::on_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
    std::weak_ptr<WebView> weak = weak_from_this();
    ContextMenuChoices choices;
    // The user's explicit choice of the browser for this link; the new-window rules still judge it.
    choices.open_in_browser = [weak](const std::string& uri) {
        auto self = weak.lock();
        if (!self || !self->setup_.on_new_window) return;
        if (auto url = web::parse_url(uri)) (void)self->setup_.on_new_window(*url, NewWindowFeatures{});
    };
    // "Save image as" starts a download of the image the user pointed at: the
    // user asked for it, and chooses where in the engine's own dialog.
    choices.offer_image_save = [weak](const std::string& uri) {
        auto self = weak.lock();
        if (!self) return;
        if (self->session_) self->session_->download_chosen(uri);
        self->image_offered_for_save_ = uri;
    };
    return shape_context_menu(environment_.get(), args, kDeveloperTools, choices);
}

}  // namespace vanto::shell::win32
