#pragma once

// The OS cryptographic random source: ProcessPrng from bcryptprimitives.dll,
// loaded from System32 only, so no DLL planted beside the executable can stand
// in for it.

#include <cstdint>
#include <span>

#include "shell/win32/unique_handle.h"

namespace vanto::shell::win32 {

class RandomSource {
public:
    // Looks ProcessPrng up once. Systems before Windows 10 lack it; they use
    // BCryptGenRandom with the system-preferred generator instead.
    RandomSource();

    // Fills `out` completely. The source has no failure result; a generator
    // that reports one anyway is a broken invariant and ends the process.
    void fill(std::span<std::uint8_t> out) const;

    bool uses_process_prng() const noexcept { return process_prng_ != nullptr; }

private:
    using ProcessPrngFunction = BOOL(WINAPI*)(PBYTE, SIZE_T);
    UniqueModule primitives_;
    ProcessPrngFunction process_prng_ = nullptr;
};

}  // namespace vanto::shell::win32
