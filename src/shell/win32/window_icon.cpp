/*
 * Converts between Windows icon handles and plain RGBA pixels with rows top-down. Reading copies
 * the icon's colour bitmap out as BGRA, fills in the alpha from the mask where the bitmap has
 * none, then swaps red and blue; load_window_icon does this for an icon in a module's resources.
 * create_icon goes the other way, through a DIB section and an empty mask. Both directions share
 * one bitmap layout and one size limit, and GDI handles sit in owning wrappers, so an early return
 * releases them.
 */
#include "shell/win32/window_icon.h"

#include <cstring>
#include <utility>

#include "shell/win32/os_error.h"

namespace vanto::shell::win32 {

namespace {

// Icons beyond this edge do not exist (the .ico format stops at 256; the
// margin covers scaled system metrics); it also keeps the pixel count far
// from any overflow.
constexpr LONG kLargestIconEdge = 4096;

struct BitmapSize {
    LONG width = 0;
    LONG height = 0;
};

Result<BitmapSize> bitmap_size(HBITMAP bitmap) {
    BITMAP info{};
    // GetObjectW returns the number of bytes it stored, so anything but the full structure means
    // the handle gave no usable bitmap.
    if (::GetObjectW(bitmap, sizeof info, &info) != sizeof info) return make_error("cannot read the icon bitmap");
    if (info.bmWidth <= 0 || info.bmHeight <= 0 || info.bmWidth > kLargestIconEdge ||
        info.bmHeight > kLargestIconEdge)
        return make_error("icon bitmap has an unusable size");
    return BitmapSize{info.bmWidth, info.bmHeight};
}

// At 32 bits a row is exactly width * 4 bytes with no padding, which lets the callers walk the
// pixels with one running index.
BITMAPINFO top_down_32bit(BitmapSize size) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.width;
    info.bmiHeader.biHeight = -size.height;  // negative: rows top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Blue, green, red, alpha for each pixel, rows top-down.
Result<std::vector<std::uint8_t>> read_bitmap_bgra(HDC dc, HBITMAP bitmap, BitmapSize size) {
    // At the largest edge this is 4096 * 4096 * 4 = 67,108,864 bytes, which fits even a 32-bit
    // size_t.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4);
    BITMAPINFO info = top_down_32bit(size);
    const int rows = ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(size.height), pixels.data(), &info, DIB_RGB_COLORS);
    // GetDIBits returns the number of rows copied; fewer than asked for would leave the rest of
    // the buffer zero, so it counts as failure.
    if (rows != size.height) return make_error("cannot read the icon's pixels");
    return pixels;
}

}  // namespace

// GetSystemMetrics returns 0 on failure, which becomes 32 here; a real metric such as 48 passes
// unchanged.
int large_icon_edge(int metric) noexcept { return metric < 1 ? 32 : metric; }

Result<config::WindowIcon> read_icon_pixels(HICON icon) {
    ICONINFO parts{};
    if (!::GetIconInfo(icon, &parts)) return last_os_error("cannot read the icon", "GetIconInfo", "FALSE");
    // GetIconInfo makes new bitmaps that its caller must delete, so both are owned before the
    // first check can return. The icon itself stays the caller's.
    const UniqueBitmap colour(parts.hbmColor);
    const UniqueBitmap mask(parts.hbmMask);
    // A monochrome icon has no colour bitmap; its mask holds both halves at double height, which
    // the code below does not read.
    if (!colour) {
        // HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)
        return make_error("monochrome icons are not supported (os error 0x80070032)");
    }

    auto size = bitmap_size(colour.get());
    if (!size) return size.error();
    const UniqueScreenDc screen(::GetDC(nullptr));
    if (!screen) return make_error("cannot reach the screen's device context");

    auto pixels = read_bitmap_bgra(screen.get(), colour.get(), *size);
    if (!pixels) return pixels.error();
    std::vector<std::uint8_t>& bgra = *pixels;

    // One nonzero alpha byte is enough to trust the whole channel. When all are zero the mask
    // decides, since taking them literally would make the icon invisible.
    bool has_alpha = false;
    for (std::size_t i = 3; i < bgra.size(); i += 4) {
        if (bgra[i] != 0) {
            has_alpha = true;
            break;
        }
    }
    if (!has_alpha) {
        // An icon of the pre-alpha kind: its transparency lives in the mask,
        // where a 0 means the pixel is drawn.
        if (!mask) return make_error("icon has neither alpha nor a mask");
        auto mask_pixels = read_bitmap_bgra(screen.get(), mask.get(), *size);
        if (!mask_pixels) return mask_pixels.error();
        // Read as 32-bit pixels, a mask bit of 0 comes out black and 1 white, so the blue byte
        // alone tells them apart: 0 gives alpha 255, 255 gives alpha 0.
        for (std::size_t i = 0; i < bgra.size(); i += 4) bgra[i + 3] = (*mask_pixels)[i] == 0 ? 255 : 0;
    }
    // Bytes 10, 20, 30, 255 in BGRA order become 30, 20, 10, 255 in RGBA; green and alpha keep
    // their places.
    for (std::size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);

    config::WindowIcon result;
    result.rgba = std::move(bgra);
    result.width = static_cast<std::uint32_t>(size->width);
    result.height = static_cast<std::uint32_t>(size->height);
    return result;
}

// Every failure, from a missing resource to unreadable pixels, gives an empty result without its
// reason.
std::optional<config::WindowIcon> load_window_icon(HMODULE module, int group) {
    const int width = large_icon_edge(::GetSystemMetrics(SM_CXICON));
    const int height = large_icon_edge(::GetSystemMetrics(SM_CYICON));
    // Loaded without LR_SHARED, the icon belongs to this function and can be destroyed once its
    // pixels are copied.
    const UniqueIcon icon(static_cast<HICON>(
        ::LoadImageW(module, MAKEINTRESOURCEW(group), IMAGE_ICON, width, height, LR_DEFAULTCOLOR)));
    if (!icon) return std::nullopt;
    auto pixels = read_icon_pixels(icon.get());
    if (!pixels) return std::nullopt;
    return std::move(pixels).value();
}

Result<UniqueIcon> create_icon(const config::WindowIcon& icon) {
    // Checked before the casts to LONG and the copy below: a 16 by 16 icon must bring exactly 1024
    // bytes, so the loop stays inside both buffers.
    if (icon.width == 0 || icon.height == 0 || icon.width > kLargestIconEdge || icon.height > kLargestIconEdge ||
        icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
        return make_error("icon pixels do not match the icon's size");
    const BitmapSize size{static_cast<LONG>(icon.width), static_cast<LONG>(icon.height)};

    BITMAPINFO info = top_down_32bit(size);
    void* bits = nullptr;
    // The pixel memory belongs to the bitmap, so bits is valid only as long as colour lives.
    UniqueBitmap colour(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!colour || bits == nullptr) return last_os_error("cannot create the icon's colour image", "CreateDIBSection", "no bitmap");
    auto* bgra = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
        bgra[i] = icon.rgba[i + 2];
        bgra[i + 1] = icon.rgba[i + 1];
        bgra[i + 2] = icon.rgba[i];
        bgra[i + 3] = icon.rgba[i + 3];
    }
    ::GdiFlush();

    // With an alpha channel the mask is not drawn, but an icon needs one; all
    // zeros means every pixel is drawn.
    const std::size_t mask_stride = ((icon.width + 15) / 16) * 2;  // monochrome rows are WORD-aligned
    // A width of 16 gives a stride of 2 bytes and 17 gives 4; a 48 by 48 mask takes 6 * 48 = 288
    // bytes.
    std::vector<std::uint8_t> mask_bits(mask_stride * icon.height, 0);
    UniqueBitmap mask(::CreateBitmap(size.width, size.height, 1, 1, mask_bits.data()));
    if (!mask) return last_os_error("cannot create the icon's mask", "CreateBitmap", "no bitmap");

    ICONINFO parts{};
    // TRUE makes an icon rather than a cursor, so the hotspot fields can stay zero.
    parts.fIcon = TRUE;
    parts.hbmColor = colour.get();
    parts.hbmMask = mask.get();
    // CreateIconIndirect copies both bitmaps, so colour and mask can be deleted on return while
    // the icon lives on.
    UniqueIcon result(::CreateIconIndirect(&parts));
    if (!result) return last_os_error("cannot create the icon", "CreateIconIndirect", "no icon");
    return result;
}

}  // namespace vanto::shell::win32
