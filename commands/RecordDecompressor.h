// zlib's one-call decompression (uncompress) of a whole record, done by
// libdeflate: a script record is a fixed 100 KiB field, almost all zeros,
// and zlib inflates such long runs at a few hundred MB/s, which made the
// decompression the largest step of a command's way in. One decompressor
// state is kept between records. It accepts and refuses what uncompress
// does: a zlib stream that ends within the given output capacity, whatever
// follows the stream's end.
#pragma once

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
    libdeflate_decompressor* m_pState = nullptr;
};
