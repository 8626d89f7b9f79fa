/*
 * Checks a decoder that may decline: it either returns the decoded length or leaves the stream
 * undecided. Ordinary compressed records have to be decoded in full, while unusual or broken
 * streams have to come back without a result. The rule behind the last test is one-sided: leaving
 * a stream undecided is allowed there, but an accepted stream must give exactly what uncompress
 * gives.
 */
#include "commands/RunInflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// The level decides the kind of stream: 0 stores the bytes uncompressed, 1 is the fastest search
// and 9 the most thorough.
std::vector<uint8_t> Compressed(const std::vector<uint8_t>& bytes, int level = Z_DEFAULT_COMPRESSION)
{
    std::vector<uint8_t> out(compressBound(bytes.size()));
    uLongf length = out.size();
    compress2(out.data(), &length, bytes.data(), bytes.size(), level);
    out.resize(length);
    return out;
}

// A record as the main client sends one: a little text, then zeros up to its size.
std::vector<uint8_t> Record(const std::string& text, size_t size)
{
    std::vector<uint8_t> record(size);
    // Text longer than the record is cut at its size; shorter text leaves the zeros of the fresh
    // vector behind it.
    std::memcpy(record.data(), text.data(), std::min(text.size(), size));
    return record;
}

std::optional<std::vector<uint8_t>> Uncompressed(const std::vector<uint8_t>& stream, size_t capacity)
{
    std::vector<uint8_t> out(capacity);
    uLongf length = capacity;
    if (uncompress(out.data(), &length, stream.data(), stream.size()) != Z_OK)
        return std::nullopt;
    out.resize(length);
    return out;
}

std::optional<std::vector<uint8_t>> Inflated(const std::vector<uint8_t>& stream, size_t capacity)
{
    std::vector<uint8_t> out(capacity);
    const std::optional<size_t> length = CRunInflater::Inflate(stream.data(), stream.size(), out.data(), capacity);
    if (!length)
        return std::nullopt;
    out.resize(*length);
    return out;
}

TEST(RunInflater, decodes_the_records_zlib_writes_as_uncompress_does)
{
    constexpr size_t kCapacity = 102416;
    std::string text;
    // The changing number keeps the 300 calls from being plain repeats: 0, then 919, then 838.
    // Each call is at most 53 characters, so the text stays under 16000 bytes and the rest of the
    // record is zeros.
    for (int i = 0; i < 300; ++i)
        text += "window.QCefClient.invokeMethod('js_entergame', " + std::to_string(i * 7919 % 1000) + "); ";
    // The create record passes its length of 9 explicitly, because its text contains zero bytes
    // and would otherwise end at the first of them.
    const struct {
        const char* what;
        std::vector<uint8_t> record;
        int level;
    } cases[] = {
        { "a create record (fixed codes)", Record(std::string("\x30\x08\0\0\0\x02\0\0\x07", 9), 2096), Z_DEFAULT_COMPRESSION },
        { "a script record (dynamic codes)", Record("host('js_entergame', 7)", kCapacity), Z_DEFAULT_COMPRESSION },
        { "a long script, fastest level", Record(text, kCapacity), 1 },
        { "a long script, best level", Record(text, kCapacity), 9 },
        { "nothing", {}, Z_DEFAULT_COMPRESSION },
        { "a record exactly as large as the room", Record("x", kCapacity), Z_DEFAULT_COMPRESSION },
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> stream = Compressed(c.record, c.level);
        const std::optional<std::vector<uint8_t>> inflated = Inflated(stream, kCapacity);
        ASSERT_TRUE(inflated.has_value()) << c.what;
        EXPECT_EQ(*inflated, c.record) << c.what;
    }
}

TEST(RunInflater, leaves_undecided_what_it_cannot_vouch_for_and_never_accepts_what_uncompress_refuses)
{
    const std::vector<uint8_t> record = Record("host('js_entergame', 7); answer('seen')", 4096);
    const std::vector<uint8_t> stream = Compressed(record);
    std::vector<uint8_t> badChecksum = stream;
    badChecksum.at(badChecksum.size() - 1) ^= 1; // the checksum's last byte
    std::vector<uint8_t> dictionary = stream;
    // Bit 0x20 of the second header byte announces a preset dictionary.
    dictionary[1] |= 0x20;
    // Makes the header a multiple of 31 again, so that the dictionary bit is what stops the
    // decoder and not a failed header check. For 0x78 0x9C the bit gives 0xBC: 30720 + 188 = 30908
    // has remainder 1, so the byte becomes 0xBB, in which the bit is still set.
    dictionary[1] = static_cast<uint8_t>(dictionary[1] - (dictionary[0] * 256 + dictionary[1]) % 31);
    // Undecided is not the same as invalid: the stored block is a correct stream that uncompress
    // would take. The cut stream loses two of its four checksum bytes, and 4095 is one byte short
    // of the record.
    const struct {
        const char* what;
        std::vector<uint8_t> stream;
        size_t capacity;
    } undecided[] = {
        { "a stored block", Compressed(record, 0), 4096 },
        { "a stream cut before its checksum", std::vector<uint8_t>(stream.begin(), stream.end() - 2), 4096 },
        { "a wrong checksum", badChecksum, 4096 },
        { "a preset dictionary", dictionary, 4096 },
        { "one byte too little room", stream, 4095 },
        { "not zlib", { 'n', 'o', 't', ' ', 'z', 'l', 'i', 'b' }, 4096 },
        { "no bytes", {}, 4096 },
    };
    for (const auto& c : undecided)
        EXPECT_FALSE(Inflated(c.stream, c.capacity).has_value()) << c.what;

    // Every byte of a stream damaged in turn: decided only as uncompress decides.
    for (size_t at = 0; at < stream.size(); ++at) {
        // Three kinds of damage for each position: the lowest bit, one higher bit, and all eight
        // bits at once.
        for (const uint8_t flip : { 0x01, 0x10, 0xff }) {
            std::vector<uint8_t> damaged = stream;
            damaged[at] ^= flip;
            const std::optional<std::vector<uint8_t>> inflated = Inflated(damaged, 4096);
            if (inflated) {
                // When uncompress refuses the damaged stream its side is empty, so the comparison
                // fails for any accepted result, not just for different bytes.
                EXPECT_EQ(inflated, Uncompressed(damaged, 4096)) << "byte " << at << " ^ " << int(flip);
            }
        }
    }
}

} // namespace
