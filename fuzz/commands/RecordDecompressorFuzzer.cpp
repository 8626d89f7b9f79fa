// The record decompressor against zlib's own one-call decompression: for any
// input both accept the same streams, with the same bytes out, and refuse
// the same. The first byte picks the input: the bytes themselves as a
// stream, or the rest compressed by zlib with a few of the stream's bytes
// then overwritten by the fuzzer's (damaged streams that are still nearly
// right reach deep into the decoders).
#include "commands/RecordDecompressor.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kCapacity = 4096;

std::vector<uint8_t> DamagedStream(const uint8_t* data, size_t size)
{
    // Layout: two bytes of damage count and seed, then the damage, then the text.
    if (size < 2)
        return {};
    const size_t damage = std::min<size_t>(data[0] % 8, (size - 2) / 2);
    const uint8_t* edits = data + 2;
    const uint8_t* text = edits + 2 * damage;
    const size_t textSize = size - 2 - 2 * damage;
    std::vector<uint8_t> stream(compressBound(textSize));
    uLongf length = stream.size();
    compress2(stream.data(), &length, text, textSize, data[1] % 10);
    stream.resize(length);
    for (size_t i = 0; i < damage && !stream.empty(); ++i)
        stream[edits[2 * i] % stream.size()] = edits[2 * i + 1];
    return stream;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CRecordDecompressor decompressor;
    if (size == 0)
        return 0;
    const std::vector<uint8_t> input
        = data[0] & 1 ? std::vector<uint8_t>(data + 1, data + size) : DamagedStream(data + 1, size - 1);

    std::vector<uint8_t> expected(kCapacity);
    uLongf expectedLength = kCapacity;
    const bool bZlibAccepts
        = uncompress(expected.data(), &expectedLength, input.data(), input.size()) == Z_OK;
    std::vector<uint8_t> actual(kCapacity);
    const std::optional<size_t> actualLength
        = decompressor.Decompress(input.data(), input.size(), actual.data(), kCapacity);
    if (actualLength.has_value() != bZlibAccepts)
        std::abort();
    if (bZlibAccepts
        && (*actualLength != expectedLength
            || std::memcmp(actual.data(), expected.data(), expectedLength) != 0))
        std::abort();
    return 0;
}
