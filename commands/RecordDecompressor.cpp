#include "commands/RecordDecompressor.h"

#include <libdeflate.h>

CRecordDecompressor::CRecordDecompressor()
    : m_pFast(libdeflate_alloc_decompressor())
{
    m_bReady = inflateInit(&m_stream) == Z_OK;
}

CRecordDecompressor::~CRecordDecompressor()
{
    if (m_pFast)
        libdeflate_free_decompressor(m_pFast);
    if (m_bReady)
        inflateEnd(&m_stream);
}

std::optional<size_t> CRecordDecompressor::Decompress(
    const uint8_t* data, size_t length, uint8_t* out, size_t capacity)
{
    if (m_pFast) {
        size_t written = 0;
        if (libdeflate_zlib_decompress(m_pFast, data, length, out, capacity, &written) == LIBDEFLATE_SUCCESS)
            return written;
    }
    return Inflate(data, length, out, capacity);
}

std::optional<size_t> CRecordDecompressor::Inflate(
    const uint8_t* data, size_t length, uint8_t* out, size_t capacity)
{
    if (!m_bReady || inflateReset(&m_stream) != Z_OK)
        return std::nullopt;
    // Records are far below zlib's 4 GiB step; larger input is not ours.
    if (length > UINT32_MAX || capacity > UINT32_MAX)
        return std::nullopt;
    m_stream.next_in = const_cast<Bytef*>(data);
    m_stream.avail_in = static_cast<uInt>(length);
    m_stream.next_out = out;
    m_stream.avail_out = static_cast<uInt>(capacity);
    // All input and all room are given at once, as uncompress does; inflate
    // goes on while it makes progress.
    int result = Z_OK;
    while (result == Z_OK)
        result = inflate(&m_stream, Z_NO_FLUSH);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return capacity - m_stream.avail_out;
}
