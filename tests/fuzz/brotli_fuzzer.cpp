// Brotli streams of any bytes. The size limit holds, and it is exact: a
// stream that decodes to n bytes decodes under the limit n and fails under n - 1.

#include <span>

#include "fuzz_support.h"
#include "web/brotli.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vanto::fuzz::require;
    // A few of the wrapper's 16 KiB output chunks: enough to cross chunk
    // edges, small enough that a stream which expands keeps the run fast.
    constexpr std::size_t kLimit = 1 << 16;
    const std::span<const unsigned char> stream(data, size);
    const std::string_view input = vanto::fuzz::as_text(data, size);
    auto decoded = vanto::web::brotli_decompress(stream, kLimit);
    if (!decoded) return 0;
    const std::size_t length = decoded->size();
    require(length <= kLimit, "output stays within the limit", input);
    auto exact = vanto::web::brotli_decompress(stream, length);
    require(exact.ok() && *exact == *decoded, "the output's own size is enough", input);
    if (length > 0) require(!vanto::web::brotli_decompress(stream, length - 1).ok(), "one byte less is refused", input);
    return 0;
}
