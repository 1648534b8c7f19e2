#pragma once

// Functions that only some Windows versions have are looked up at run time.

#include <windows.h>

namespace vanto::shell::win32 {

// The export `name` of `module` as a `Function`, or null. The caller names the
// exact signature the export is documented with.
template <typename Function>
Function find_export(HMODULE module, const char* name) noexcept {
    if (module == nullptr) return nullptr;
    // Through void(*)(): the one function-pointer type GCC accepts as a
    // stand-in for any other.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

}  // namespace vanto::shell::win32
