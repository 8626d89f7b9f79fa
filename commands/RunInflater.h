// Decodes the zlib streams zlib writes for records, writing a run of one
// byte (a match one byte back) as a memset. Every command record is mostly
// such a run behind its text, and the libdeflate on this system copies those
// a byte at a time and builds its tables for fixed codes again on every
// call: 75 us for a 100 KiB script record and 5 us for a 2 KiB create
// record, against a few microseconds and a fraction of one here. It decides
// nothing alone: a stream with a stored block, a code that is not complete,
// or anything it finds wrong (a bad code, a run reaching before the start,
// no room left, a wrong or missing checksum) it leaves undecided, and the
// general decoders take that stream from its start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

class CRunInflater {
public:
    // The decompressed length when the stream is a whole, right zlib stream
    // of Huffman-coded blocks that fits capacity (bytes after its checksum
    // are not looked at); none otherwise.
    static std::optional<size_t> Inflate(const uint8_t* data, size_t length, uint8_t* out, size_t capacity);
};
