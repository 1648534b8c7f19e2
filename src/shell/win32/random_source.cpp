/*
 * Fills a buffer with system random bytes through an export looked up once in the constructor or,
 * where that lookup found nothing, through BCryptGenRandom in a loop.
 */
#include "shell/win32/random_source.h"

#include <bcrypt.h>

#include <algorithm>
#include <climits>

#include "shell/win32/fail_fast.h"
#include "shell/win32/proc_address.h"

namespace vanto::shell::win32 {

RandomSource::RandomSource()
    : primitives_(::LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    process_prng_ = find_export<ProcessPrngFunction>(primitives_.get(), "ProcessPrng");
}

void RandomSource::fill(std::span<std::uint8_t> out) const {
    if (out.empty()) return;
    if (process_prng_ != nullptr) {
        // Documented to always return TRUE; there is nothing to check.
        process_prng_(out.data(), out.size());
        return;
    }
    while (!out.empty()) {
        // BCryptGenRandom takes a 32-bit count while a span may be longer, so a request above
        // ULONG_MAX bytes is served by several calls.
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size(), ULONG_MAX));
        const NTSTATUS status =
            ::BCryptGenRandom(nullptr, out.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) fail_fast("the system random source failed");
        out = out.subspan(chunk);
    }
}

}  // namespace vanto::shell::win32
