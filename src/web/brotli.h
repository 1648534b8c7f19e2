#pragma once

// Brotli (RFC 7932) decompression of the shell's stored assets.

#include "web/result.h"

#include <cstddef>
#include <span>
#include <string>

namespace vanto::web {

// The decompressed bytes of one complete Brotli stream. A corrupt stream, a
// stream cut short, bytes after the end of the stream, or output longer than
// `max_size` bytes are errors; decoding stops as soon as the limit is passed.
Result<std::string> brotli_decompress(std::span<const unsigned char> compressed, std::size_t max_size);

}  // namespace vanto::web
