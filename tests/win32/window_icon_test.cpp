// The window icon read from vanto.exe's own icon group, and the two kinds of
// icon its reader meets: with an alpha channel, and with only a mask.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shell/win32/window_icon.h"
#include "win32_test_support.h"

namespace vanto::shell::win32 {
namespace {

struct Rgba {
    std::uint8_t r, g, b, a;
};

// Pixels lie row by row from the top, four bytes each with no padding between rows, so (3, 10) in
// a 32-wide icon starts at byte (10 * 32 + 3) * 4 = 1292. x and y must lie inside the icon, since
// nothing here checks them.
Rgba pixel(const config::WindowIcon& icon, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * icon.width + x) * 4;
    return {icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2], icon.rgba[at + 3]};
}

// A 32-bit colour image of one colour and zero alpha, and a mask whose left
// half is drawn (0) and right half transparent (1).
UniqueIcon icon_without_alpha(int edge, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = edge;
    // A negative height makes the rows run top-down, the same order as the mask's rows below.
    info.bmiHeader.biHeight = -edge;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueBitmap colour(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    // The pixel memory belongs to the bitmap, so it may be written only while `colour` lives.
    auto* bgra = static_cast<std::uint8_t*>(bits);
    for (int i = 0; i < edge * edge; ++i) {
        bgra[i * 4] = blue;
        bgra[i * 4 + 1] = green;
        bgra[i * 4 + 2] = red;
        bgra[i * 4 + 3] = 0;
    }
    // CreateBitmap expects each row padded to a whole 16-bit word: an edge of 32 gives 4 bytes,
    // and an edge of 17 also gives 4.
    const int stride = ((edge + 15) / 16) * 2;
    std::vector<std::uint8_t> mask_bits(static_cast<std::size_t>(stride) * edge, 0);
    // The leftmost pixel is the highest bit of its byte: x = 20 sets 0x08 in byte 2 of the row.
    for (int y = 0; y < edge; ++y)
        for (int x = edge / 2; x < edge; ++x) mask_bits[y * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    UniqueBitmap mask(::CreateBitmap(edge, edge, 1, 1, mask_bits.data()));
    ICONINFO parts{TRUE, 0, 0, mask.get(), colour.get()};
    // CreateIconIndirect copies both bitmaps, so the handles here can be released on return.
    return UniqueIcon(::CreateIconIndirect(&parts));
}

TEST(WindowIcon, EdgeFollowsTheLargeIconMetric) {
    // Positive metrics pass through unchanged; zero and negative ones fall back to 32.
    EXPECT_EQ(large_icon_edge(48), 48);
    EXPECT_EQ(large_icon_edge(1), 1);
    EXPECT_EQ(large_icon_edge(0), 32);
    EXPECT_EQ(large_icon_edge(-3), 32);
}

TEST(WindowIcon, LoadsFromTheExecutableAtTheSystemSizeWithItsAlpha) {
    const std::wstring vanto = test::sibling_path(L"vanto.exe");
    // Loaded as data, the program's resources can be read without running its code. The module
    // stays loaded for both lookups below.
    const UniqueModule image(
        ::LoadLibraryExW(vanto.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(image);
    const auto icon = load_window_icon(image.get());
    ASSERT_TRUE(icon.has_value());
    const auto edge = static_cast<std::uint32_t>(large_icon_edge(::GetSystemMetrics(SM_CXICON)));
    EXPECT_EQ(icon->width, edge);
    EXPECT_EQ(icon->height, static_cast<std::uint32_t>(large_icon_edge(::GetSystemMetrics(SM_CYICON))));
    ASSERT_EQ(icon->rgba.size(), std::size_t{icon->width} * icon->height * 4);

    // Transparent outside the rounded corner, an opaque violet tile near the
    // top edge, red and blue in the right places.
    EXPECT_EQ(pixel(*icon, 0, 0).a, 0);
    // For an edge of 32 this is (16, 3), horizontally centred and just below the top. Expecting
    // blue above red above green also catches swapped red and blue.
    const Rgba top = pixel(*icon, edge / 2, edge / 16 + 1);
    EXPECT_EQ(top.a, 255);
    EXPECT_GT(top.r, top.g);
    EXPECT_GT(top.b, top.r);

    EXPECT_FALSE(load_window_icon(image.get(), 4242).has_value());
}

TEST(WindowIcon, TakesAlphaFromTheMaskWhenTheImageHasNone) {
    const UniqueIcon icon = icon_without_alpha(32, 200, 100, 50);
    ASSERT_TRUE(icon);
    auto pixels = read_icon_pixels(icon.get());
    ASSERT_TRUE(pixels.ok()) << pixels.error().message;
    ASSERT_EQ(pixels->width, 32u);
    // x = 3 is in the drawn half, so its alpha must become 255 although the colour image holds 0;
    // x = 20 is past the middle at 16 and must stay transparent.
    const Rgba drawn = pixel(*pixels, 3, 10);
    EXPECT_EQ(drawn.r, 200);
    EXPECT_EQ(drawn.g, 100);
    EXPECT_EQ(drawn.b, 50);
    EXPECT_EQ(drawn.a, 255);
    EXPECT_EQ(pixel(*pixels, 20, 10).a, 0);
}

TEST(WindowIcon, RefusesAMonochromeIcon) {
    std::vector<std::uint8_t> mask_bits(4 * 64, 0xF0);  // 32 wide, AND mask above XOR mask
    const UniqueBitmap mask(::CreateBitmap(32, 64, 1, 1, mask_bits.data()));
    // Without a colour bitmap the mask holds two stacked halves, so 32 by 64 describes a 32 by 32
    // icon.
    ICONINFO parts{TRUE, 0, 0, mask.get(), nullptr};
    const UniqueIcon icon(::CreateIconIndirect(&parts));
    ASSERT_TRUE(icon);
    auto pixels = read_icon_pixels(icon.get());
    ASSERT_FALSE(pixels.ok());
    // Only the start of the message is compared; details may follow it.
    EXPECT_EQ(pixels.error().message.rfind("monochrome icons are not supported", 0), 0u);
}

TEST(WindowIcon, MadeBackIntoAnIconKeepsItsPixels) {
    config::WindowIcon source;
    source.width = 16;
    source.height = 16;
    // Red rises while blue falls, so misplaced pixels or swapped channels show up. Rows 0 to 7 are
    // opaque and rows 8 to 15 transparent; pixel 100 is (100, 10, 155, 255).
    for (std::uint32_t i = 0; i < 256; ++i) {
        source.rgba.insert(source.rgba.end(), {static_cast<std::uint8_t>(i), 10, static_cast<std::uint8_t>(255 - i),
                                               static_cast<std::uint8_t>(i < 128 ? 255 : 0)});
    }
    auto icon = create_icon(source);
    ASSERT_TRUE(icon.ok()) << icon.error().message;
    auto back = read_icon_pixels(icon->get());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->width, 16u);
    // Fully transparent pixels may come back with any colour; compare the rest.
    for (std::size_t i = 0; i < 128 * 4; ++i) EXPECT_EQ(back->rgba[i], source.rgba[i]) << i;
    for (std::size_t i = 128; i < 256; ++i) EXPECT_EQ(back->rgba[i * 4 + 3], 0) << i;

    // One byte short, 1023 instead of 16 * 16 * 4 = 1024: a buffer that disagrees with the
    // dimensions must give an error.
    config::WindowIcon wrong = source;
    wrong.rgba.pop_back();
    EXPECT_FALSE(create_icon(wrong).ok());
}

}  // namespace
}  // namespace vanto::shell::win32
