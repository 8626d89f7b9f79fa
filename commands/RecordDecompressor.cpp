#include "commands/RecordDecompressor.h"

#include <libdeflate.h>

CRecordDecompressor::CRecordDecompressor()
    : m_pState(libdeflate_alloc_decompressor())
{
}

CRecordDecompressor::~CRecordDecompressor()
{
    if (m_pState)
        libdeflate_free_decompressor(m_pState);
}

std::optional<size_t> CRecordDecompressor::Decompress(
    const uint8_t* data, size_t length, uint8_t* out, size_t capacity)
{
    if (!m_pState)
        return std::nullopt;
    // With the actual length asked for, a stream shorter than the capacity
    // is fine and one that does not fit fails.
    size_t written = 0;
    if (libdeflate_zlib_decompress(m_pState, data, length, out, capacity, &written) != LIBDEFLATE_SUCCESS)
        return std::nullopt;
    return written;
}
