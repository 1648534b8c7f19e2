/*
 * Draws a badge as an icon in memory and sets it as the overlay of the window's taskbar button.
 * The badge and the button may come in either order: show remembers the badge and stops there
 * until button_created has run, which then applies the remembered one. Both go through
 * put_on_button, which makes the taskbar list on first need, draws the icon at the window's
 * resolution and keeps it once the taskbar has accepted it.
 */
#include "shell/win32/badge.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "shell/win32/main_window.h"
#include "shell/win32/utf16.h"

namespace vanto::shell::win32 {
namespace {

// The small icon's size at 96 dots per inch, which the overlay takes.
constexpr double kOverlaySize = 16;
constexpr COLORREF kDiscColour = RGB(0xc4, 0x2b, 0x1c);
constexpr COLORREF kTextColour = RGB(0xff, 0xff, 0xff);

struct MemoryDc {
    HDC dc = ::CreateCompatibleDC(nullptr);
    ~MemoryDc() {
        if (dc != nullptr) ::DeleteDC(dc);
    }
};

// Deletes its object at the end of the scope. GDI does not delete an object still selected into a
// device context, so the previous one must be selected back before that.
struct GdiObject {
    HGDIOBJ object;
    ~GdiObject() {
        if (object != nullptr) ::DeleteObject(object);
    }
};

}  // namespace

// COM must already be initialised on the calling thread. Every failure comes back as null, and
// HrInit has to succeed before the list's other methods may be used.
ComPtr<ITaskbarList3> system_taskbar_list() {
    ComPtr<ITaskbarList3> taskbar;
    if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                  reinterpret_cast<void**>(taskbar.put())))) {
        return nullptr;
    }
    if (!taskbar || FAILED(taskbar->HrInit())) return nullptr;
    return taskbar;
}

// Gives an empty icon for no badge, a size that is not positive, or a failed bitmap or device
// context; put_on_button tells the first case from the others by the badge's kind.
UniqueIcon draw_badge_icon(const Badge& badge, int size) {
    if (badge.kind == BadgeKind::none || size <= 0) return {};
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = size;
    header.bV5Height = -size;  // top-down
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00ff0000;
    header.bV5GreenMask = 0x0000ff00;
    header.bV5BlueMask = 0x000000ff;
    header.bV5AlphaMask = 0xff000000;
    void* bits = nullptr;
    UniqueBitmap colour(::CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                           nullptr, 0));
    UniqueBitmap mask(::CreateBitmap(size, size, 1, 1, nullptr));
    MemoryDc memory;
    if (!colour || !mask || bits == nullptr || memory.dc == nullptr) return {};
    // These are the bitmap's own pixels, which GDI draws into; its batched calls must be flushed
    // before the loop below reads them.
    auto* pixels = static_cast<std::uint32_t*>(bits);
    std::memset(pixels, 0, static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);

    const HGDIOBJ old_bitmap = ::SelectObject(memory.dc, colour.get());
    GdiObject brush{::CreateSolidBrush(kDiscColour)};
    const HGDIOBJ old_brush = ::SelectObject(memory.dc, brush.object);
    // Without a pen GDI fills a shape one pixel short at the right and bottom, which is why the
    // ellipse is given size + 1.
    const HGDIOBJ old_pen = ::SelectObject(memory.dc, ::GetStockObject(NULL_PEN));
    ::Ellipse(memory.dc, 0, 0, size + 1, size + 1);
    const std::string label = badge_label(badge);
    if (!label.empty()) {
        // "99+" needs a smaller type than one or two digits to fit the disc.
        const int height = size * (label.size() > 2 ? 9 : 12) / 16;
        // A negative height asks for the character height rather than the cell height. At size 24
        // a label of one or two characters gets 24 * 12 / 16 = 18, and "99+" gets 24 * 9 / 16 =
        // 13, rounded down.
        GdiObject font{::CreateFontW(-height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                     DEFAULT_PITCH | FF_SWISS, L"Segoe UI")};
        const HGDIOBJ old_font = ::SelectObject(memory.dc, font.object);
        ::SetTextColor(memory.dc, kTextColour);
        ::SetBkMode(memory.dc, TRANSPARENT);
        RECT area{0, 0, size, size};
        const std::wstring text(label.begin(), label.end());  // digits and "+" only
        ::DrawTextW(memory.dc, text.c_str(), static_cast<int>(text.size()), &area,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        ::SelectObject(memory.dc, old_font);
    }
    ::SelectObject(memory.dc, old_pen);
    ::SelectObject(memory.dc, old_brush);
    ::SelectObject(memory.dc, old_bitmap);
    ::GdiFlush();
    // GDI leaves alpha at zero: whatever was drawn is opaque, the rest transparent.
    for (int i = 0; i < size * size; ++i) {
        // Black counts as not drawn, so a black disc or label would stay transparent; the two
        // colours in use are far from it.
        if ((pixels[i] & 0x00ffffff) != 0) pixels[i] |= 0xff000000;
    }
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask.get();
    info.hbmColor = colour.get();
    // CreateIconIndirect copies both bitmaps, so the local ones can be released on return.
    return UniqueIcon(::CreateIconIndirect(&info));
}

UINT TaskbarBadge::button_created_message() noexcept { return ::RegisterWindowMessageW(L"TaskbarButtonCreated"); }

Result<void> TaskbarBadge::show(HWND window, const Badge& badge) {
    // Stored before the button is checked, since button_created draws from wanted_ and has no
    // badge of its own.
    wanted_ = badge;
    if (!button_) return success();
    return put_on_button(window);
}

Result<void> TaskbarBadge::button_created(HWND window) {
    button_ = true;
    // After a restart of Explorer the taskbar is a new one: the list is made and initialised again.
    taskbar_.reset();
    icon_.reset();
    return put_on_button(window);
}

Result<void> TaskbarBadge::put_on_button(HWND window) {
    // A factory that fails leaves taskbar_ null, so the next call tries again.
    if (!taskbar_ && factory_) taskbar_ = factory_();
    if (!taskbar_) return make_error("the system has no taskbar to show the badge on");
    UniqueIcon icon = draw_badge_icon(wanted_, to_physical(kOverlaySize, window_dpi(window)));
    // An empty icon is an error only when a badge is wanted; for none it goes on to
    // SetOverlayIcon, where a null icon removes the overlay.
    if (wanted_.kind != BadgeKind::none && !icon) return make_error("the badge could not be drawn");
    auto description = to_utf16(badge_description(wanted_));
    const HRESULT status =
        taskbar_->SetOverlayIcon(window, icon.get(), icon && description ? description->c_str() : nullptr);
    if (FAILED(status)) return make_error("the taskbar refused the badge");
    // Replaced only after the taskbar took the new icon, so a failure above leaves the earlier one
    // held.
    icon_ = std::move(icon);
    return success();
}

}  // namespace vanto::shell::win32
