#include "shell/win32/fail_fast.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace vanto::shell::win32 {

namespace {

void write_all(HANDLE handle, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), INT_MAX));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return;
        bytes.remove_prefix(written);
    }
}

}  // namespace

void fail_fast(std::string_view message) noexcept {
    const HANDLE error_output = ::GetStdHandle(STD_ERROR_HANDLE);
    if (error_output != nullptr && error_output != INVALID_HANDLE_VALUE) {
        write_all(error_output, message);
        write_all(error_output, "\n");
    }
    // __fastfail: interrupt 0x29 with the code in ECX. The kernel ends the
    // process without running any handler; mingw-w64 has no intrinsic for it.
    __asm__ __volatile__("int $0x29" : : "c"(FAST_FAIL_FATAL_APP_EXIT) : "memory");
    __builtin_unreachable();
}

}  // namespace vanto::shell::win32
