#pragma once

// The shell's local asset origin, vanto-asset:, which serves the pages the
// shell carries (the fallback page) from its asset table. WebView's members
// for it, and the dispatch of every request of the shell's schemes, are
// defined in asset_scheme.cpp.

#include <string_view>

namespace vanto::shell::win32 {

inline constexpr std::wstring_view kAssetSchemeW = L"vanto-asset";

}  // namespace vanto::shell::win32
