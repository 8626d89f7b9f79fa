/*
 * Compares the reusable decompressor with zlib's one-call uncompress, which serves as the
 * reference for both the verdict and the bytes. Valid, oversized, cut, damaged and oddly framed
 * streams all pass through one decompressor object. No outcome is written down by hand: whatever
 * uncompress decides for an input is what the decompressor has to return.
 */
#include "commands/RecordDecompressor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Compressed(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out(compressBound(bytes.size()));
    uLongf length = out.size();
    compress2(out.data(), &length, bytes.data(), bytes.size(), Z_DEFAULT_COMPRESSION);
    out.resize(length);
    return out;
}

std::vector<uint8_t> Pattern(size_t size)
{
    // Mixes a fast and a slow counter so that rows of the pattern differ: byte 0 is 0, and byte 40
    // is 280 ^ 1 = 281, stored as 25.
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7) ^ (i >> 5));
    return bytes;
}

// What zlib's one-call decompression makes of the input: the length, or none.
std::optional<size_t> Uncompressed(const std::vector<uint8_t>& input, size_t capacity)
{
    std::vector<uint8_t> out(capacity);
    uLongf length = capacity;
    if (uncompress(out.data(), &length, input.data(), input.size()) != Z_OK)
        return std::nullopt;
    return length;
}

TEST(RecordDecompressor, accepts_and_refuses_what_uncompress_does_also_after_a_refusal)
{
    constexpr size_t kCapacity = 4096;
    // The repeated pattern is 2 x 2000 bytes; with less room it would be refused for its size and
    // the window case would prove nothing.
    static_assert(kCapacity >= 4000, "the repeated pattern fits");
    const std::vector<uint8_t> fits = Compressed(Pattern(kCapacity));
    std::vector<uint8_t> truncated = fits;
    truncated.resize(truncated.size() / 2);
    std::vector<uint8_t> damaged = fits;
    damaged[damaged.size() / 2] ^= 0xff;
    std::vector<uint8_t> trailing = Compressed(Pattern(100));
    trailing.push_back(0x42);
    // A header that claims a 1 KiB window over a stream that reaches 2000
    // bytes back: uncompress takes it all the same.
    std::vector<uint8_t> repeated = Pattern(2000);
    repeated.insert(repeated.end(), repeated.begin(), repeated.end());
    std::vector<uint8_t> smallWindow = Compressed(repeated);
    // The low four bits, 8, name deflate; the high four, 2, claim a window of 2^(2+8) = 1024
    // bytes.
    smallWindow[0] = 0x28;
    smallWindow[1] &= 0xE0;
    // The two header bytes, read as one big-endian number, must be a multiple of 31. With 0x9C as
    // second byte, the mask leaves 0x80: 10240 + 128 = 10368 has remainder 14, so 17 is added and
    // 10385 = 31 x 335. The outer remainder turns 31 into 0 when nothing is missing.
    smallWindow[1] += static_cast<uint8_t>((31 - (smallWindow[0] * 256 + smallWindow[1]) % 31) % 31);
    const std::vector<std::vector<uint8_t>> inputs = {
        fits, // exactly the capacity
        Compressed(Pattern(kCapacity + 1)), // one byte too many
        Compressed(Pattern(12)),
        Compressed({}),
        truncated,
        damaged,
        trailing,
        smallWindow,
        Compressed(repeated), // the same with its own header
        { 'n', 'o', 't', ' ', 'z', 'l', 'i', 'b' },
        {},
    };
    CRecordDecompressor decompressor;
    std::vector<uint8_t> out(kCapacity);
    // The second round starts right after the refusals that end the first, so the good streams are
    // also tried on a decompressor that has just failed.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            const std::optional<size_t> expected = Uncompressed(inputs[i], kCapacity);
            EXPECT_EQ(
                decompressor.Decompress(inputs[i].data(), inputs[i].size(), out.data(), kCapacity), expected)
                << "input " << i;
            if (expected) {
                std::vector<uint8_t> reference(kCapacity);
                uLongf length = kCapacity;
                uncompress(reference.data(), &length, inputs[i].data(), inputs[i].size());
                // Only the decoded length is compared, since out is shared by all inputs and may
                // hold older bytes beyond it.
                EXPECT_TRUE(
                    std::equal(out.begin(), out.begin() + static_cast<long>(*expected), reference.begin()))
                    << "input " << i;
            }
        }
    }
}

} // namespace
