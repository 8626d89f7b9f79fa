// zlib's one-call compression at the default level, without its cost: each
// compress2 call sets up and tears down about a quarter megabyte of deflate
// state, which the allocator hands back to the system and faults in again
// on the next event - most of an event's send time. This keeps one deflate
// state per sending thread; the output is byte for byte that of compress2.
// Even resetting that state clears a 128 KiB hash table, so the reset is
// done after an event has left (PrepareNext) rather than on its way out.
#pragma once

#include <cstddef>
#include <cstdint>

class CRecordCompressor {
public:
    // Compresses length bytes into out (capacity bytes); the compressed
    // length, or 0 when the result does not fit or zlib fails.
    static size_t Compress(const uint8_t* data, size_t length, uint8_t* out, size_t capacity);
    // Readies this thread's state for its next Compress; a Compress without
    // it readies the state itself first.
    static void PrepareNext();
};
