/*
 * Holds the project's compressor to the exact output of zlib's compress2 at the default level,
 * byte for byte. The same set of inputs goes through both, one record after another on one thread,
 * so state left over from an earlier record would show as a difference. Further checks cover the
 * call after a failed one and the first call on a new thread.
 */
#include "commands/RecordCompressor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> Compress2(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out(compressBound(bytes.size()));
    uLongf length = out.size();
    if (compress2(out.data(), &length, bytes.data(), bytes.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(length);
    return out;
}

std::vector<uint8_t> Ours(const std::vector<uint8_t>& bytes, size_t capacity)
{
    std::vector<uint8_t> out(capacity);
    // Compress reports 0 when the output does not fit, which turns the result into an empty
    // vector.
    out.resize(CRecordCompressor::Compress(bytes.data(), bytes.size(), out.data(), capacity));
    return out;
}

// Records of every shape an event takes: tiny, text, mostly zeros (a fixed
// text field), noise, and the largest.
std::vector<std::vector<uint8_t>> Inputs()
{
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(11);
    std::vector<uint8_t> noise(9000);
    for (uint8_t& byte : noise)
        byte = static_cast<uint8_t>(random());
    std::vector<uint8_t> text;
    for (int i = 0; text.size() < 3000; ++i)
        for (char c : "js_entergame(" + std::to_string(i * 7919) + ");")
            text.push_back(static_cast<uint8_t>(c));
    std::vector<uint8_t> field(2096);
    for (size_t i = 0; i < 40; ++i)
        field[100 + i] = static_cast<uint8_t>('a' + i % 26);
    // The order matters, because the second test picks text, field and noise as entries 2, 3 and
    // 4. Text comes again at the end to follow the largest input.
    return { {}, { 20, 0, 0, 0, 0x10, 0x04, 0, 0, 4, 3, 2, 1 }, text, field, noise,
        std::vector<uint8_t>(103436, 0), text };
}

TEST(RecordCompressor, gives_compress2s_bytes_for_every_record_one_after_another_on_one_thread)
{
    for (const bool bPrepared : { true, false }) {
        SCOPED_TRACE(bPrepared ? "readied after each record" : "readied by the next record");
        const std::vector<std::vector<uint8_t>> inputs = Inputs();
        for (size_t i = 0; i < inputs.size(); ++i) {
            EXPECT_EQ(Ours(inputs[i], 20480), Compress2(inputs[i])) << "input " << i;
            if (bPrepared)
                CRecordCompressor::PrepareNext();
        }
    }
}

TEST(RecordCompressor, a_record_that_does_not_fit_gives_0_and_the_next_one_is_right_again)
{
    const std::vector<std::vector<uint8_t>> inputs = Inputs();
    const std::vector<uint8_t>& noise = inputs[4];
    // Noise hardly shrinks, so 9000 random bytes cannot fit into 100.
    EXPECT_TRUE(Ours(noise, 100).empty());
    EXPECT_EQ(Ours(inputs[2], 20480), Compress2(inputs[2]));
    std::thread other(
        [&] { EXPECT_EQ(Ours(inputs[3], 20480), Compress2(inputs[3])) << "on a thread of its own"; });
    // The lambda refers to the local inputs, so the thread has to end before they go out of scope.
    other.join();
}

} // namespace
