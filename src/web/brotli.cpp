/*
 * Decompresses one whole Brotli stream held in memory, through a fixed 16 KiB buffer that is
 * emptied into the result after each decoder call. The size limit is checked before each append,
 * so the result never grows past it.
 */
#include "web/brotli.h"

#include <brotli/decode.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vanto::web {
namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

Result<std::string> brotli_decompress(std::span<const unsigned char> compressed, std::size_t max_size) {
    const Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return make_error("brotli: cannot create a decoder");

    std::string output;
    std::array<std::uint8_t, 16 * 1024> chunk;
    // These two carry over between rounds, as the decoder advances them past what it has read; the
    // output pair is reset to the full buffer each time.
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    while (true) {
        std::size_t available_out = chunk.size();
        std::uint8_t* next_out = chunk.data();
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        const std::size_t produced = chunk.size() - available_out;
        // The subtraction cannot wrap, because output never exceeds max_size. With a limit of
        // 20000 and 16384 bytes stored, a further 5000 are refused, as only 3616 fit.
        if (produced > max_size - output.size()) {
            return make_error("brotli: output larger than " + std::to_string(max_size) + " bytes");
        }
        output.append(reinterpret_cast<const char*>(chunk.data()), produced);

        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                if (available_in != 0) return make_error("brotli: data after the end of the stream");
                return output;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            // All input was offered from the first call, so a wish for more means the stream was
            // cut short; empty input ends here too.
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                return make_error("brotli: stream is truncated");
            case BROTLI_DECODER_RESULT_ERROR:
            default:
                return make_error(std::string("brotli: corrupt stream (") +
                                  BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())) + ")");
        }
    }
}

}  // namespace vanto::web
