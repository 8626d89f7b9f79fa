// zlib's one-call decompression (uncompress) without its set-up: uncompress
// allocates and frees an inflate state and its 32 KiB window on every call.
// This keeps one inflate state and resets it between records. It accepts and
// refuses exactly what uncompress does: a zlib stream that ends within the
// given output capacity, whatever follows the stream's end.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>

class CRecordDecompressor {
public:
    CRecordDecompressor();
    ~CRecordDecompressor();
    CRecordDecompressor(const CRecordDecompressor&) = delete;
    CRecordDecompressor& operator=(const CRecordDecompressor&) = delete;

    // The decompressed length, or none when uncompress would have failed.
    // One caller at a time.
    std::optional<size_t> Decompress(const uint8_t* data, size_t length, uint8_t* out, size_t capacity);

private:
    z_stream m_stream {};
    bool m_bReady = false;
};
