// zlib's one-call decompression (uncompress) of a whole record, fast. A
// script record is a fixed 100 KiB field, almost all zeros, which zlib
// inflates at a few hundred MB/s: the largest step of a command's way in.
// libdeflate decodes the same zlib format several times faster, so every
// record goes there first; whatever libdeflate refuses is left to zlib itself (one
// inflate state kept and reset between records), so that no stream
// uncompress would take is refused. What is accepted is what uncompress
// accepts: a zlib stream that ends within the given output capacity,
// whatever follows the stream's end (a fuzzer holds the two side by side).
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>

struct libdeflate_decompressor;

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
    std::optional<size_t> Inflate(const uint8_t* data, size_t length, uint8_t* out, size_t capacity);

    libdeflate_decompressor* m_pFast = nullptr;
    z_stream m_stream {};
    bool m_bReady = false;
};
