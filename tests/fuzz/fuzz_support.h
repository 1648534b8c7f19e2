#pragma once

// What every fuzz target shares: a property check that ends the run as a
// crash, so that libFuzzer keeps the input, and the ways a target splits its
// input into the pieces it feeds.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace vanto::fuzz {

// A broken property: reported with the input's pieces and ended as a crash.
[[noreturn]] inline void fail(std::string_view what, std::string_view detail = {}) {
    std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) {
        std::fprintf(stderr, "  detail:");
        for (const unsigned char c : detail) std::fprintf(stderr, " %02x", c);
        std::fprintf(stderr, "\n  as text: %.*s\n", static_cast<int>(detail.size()), detail.data());
    }
    std::abort();
}

inline void require(bool holds, std::string_view what, std::string_view detail = {}) {
    if (!holds) fail(what, detail);
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The pieces of `text` between NUL bytes (one piece for text without NUL).
inline std::vector<std::string> split_at_nul(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nul = text.find('\0', start);
        pieces.emplace_back(text.substr(start, nul == std::string_view::npos ? nul : nul - start));
        if (nul == std::string_view::npos) return pieces;
        start = nul + 1;
    }
}

}  // namespace vanto::fuzz
