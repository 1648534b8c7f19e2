/*
 * Feeds whole, cut and damaged Brotli streams to brotli_decompress, which returns either the full
 * text or an error and takes a limit on the output size. The limit protects against a small stream
 * that unfolds into a huge text, so it is tested with a highly repetitive one. Failure tests about
 * the stream itself pass a limit far above the text's size, so that the limit cannot be the
 * reason.
 */
#include "web/brotli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vanto::web {
namespace {

// Streams made with `brotli -q 11` from the texts named beside them.
const std::vector<unsigned char> kEmptyText = {0xa1, 0x01};
const std::vector<unsigned char> kShortText = {  // "Loading VANTO… <html lang=\"en\">\n"
    0x21, 0x84, 0x00, 0x04, 0x4c, 0x6f, 0x61, 0x64, 0x69, 0x6e, 0x67, 0x20, 0x56, 0x41, 0x4e, 0x54, 0x4f, 0xe2, 0x80, 0xa6,
    0x20, 0x3c, 0x68, 0x74, 0x6d, 0x6c, 0x20, 0x6c, 0x61, 0x6e, 0x67, 0x3d, 0x22, 0x65, 0x6e, 0x22, 0x3e, 0x0a, 0x03};
const std::vector<unsigned char> kRepeatedText = {  // "vanto;" 12000 times
    0x81, 0xfa, 0xc9, 0x08, 0xfc, 0x46, 0xaa, 0xda, 0x5f, 0xef, 0x84, 0xb9,
    0xd9, 0xa9, 0x37, 0xba, 0xb8, 0x2d, 0x0e, 0x40, 0x0f, 0x11, 0xb0, 0x05};

// Must stay equal to the text behind kRepeatedText: 6 characters times 12000 is 72000 bytes, out
// of a stream of 24.
std::string repeated_text() {
    std::string text;
    for (int i = 0; i < 12000; ++i) text += "vanto;";
    return text;
}

TEST(BrotliDecompress, RoundTripsStreamsOfTheCommandLineTool) {
    const auto empty = brotli_decompress(kEmptyText, 1024);
    ASSERT_TRUE(empty.ok()) << empty.error().message;
    EXPECT_EQ(*empty, "");

    const auto short_text = brotli_decompress(kShortText, 1024);
    ASSERT_TRUE(short_text.ok()) << short_text.error().message;
    EXPECT_EQ(*short_text, "Loading VANTO\xe2\x80\xa6 <html lang=\"en\">\n");

    // Larger than the decoder's output chunk, so the output grows in steps.
    const std::string expected = repeated_text();
    // The limit is exactly the text's size, so it is inclusive: reaching it is fine and only
    // passing it fails.
    const auto long_text = brotli_decompress(kRepeatedText, expected.size());
    ASSERT_TRUE(long_text.ok()) << long_text.error().message;
    EXPECT_EQ(*long_text, expected);
}

TEST(BrotliDecompress, OutputOverTheLimitIsAnError) {
    const std::size_t size = repeated_text().size();
    // size - 1 is 71999, one byte short, the closest limit that must still fail.
    for (const std::size_t limit : {std::size_t{0}, std::size_t{100}, size - 1}) {
        const auto result = brotli_decompress(kRepeatedText, limit);
        ASSERT_FALSE(result.ok()) << limit;
        // The wording separates this error from the one for a damaged stream, which would also
        // make ok() false.
        EXPECT_NE(result.error().message.find("larger than"), std::string::npos) << result.error().message;
    }
    EXPECT_FALSE(brotli_decompress(kShortText, 10).ok());
}

TEST(BrotliDecompress, TruncatedStreamsAreErrors) {
    for (const auto* stream : {&kShortText, &kRepeatedText, &kEmptyText}) {
        // Each proper prefix is tried, from no bytes at all up to all but the last. Empty input is
        // thus an error and not an empty text, which has a stream of its own.
        for (std::size_t cut = 0; cut < stream->size(); ++cut) {
            const std::span<const unsigned char> prefix(stream->data(), cut);
            const auto result = brotli_decompress(prefix, 1 << 20);
            EXPECT_FALSE(result.ok()) << "cut at " << cut << " of " << stream->size();
        }
    }
}

TEST(BrotliDecompress, CorruptStreamsAreErrors) {
    std::vector<unsigned char> bad_header = kRepeatedText;
    bad_header[0] ^= 0xFF;
    std::vector<unsigned char> trailing = kShortText;
    // The stream before this byte is complete and decodes well, so the error must come from input
    // left over after its end.
    trailing.push_back(0x00);
    std::vector<unsigned char> garbage = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (const auto* stream : {&bad_header, &trailing, &garbage}) {
        const auto result = brotli_decompress(*stream, 1 << 20);
        EXPECT_FALSE(result.ok());
    }
}

}  // namespace
}  // namespace vanto::web
