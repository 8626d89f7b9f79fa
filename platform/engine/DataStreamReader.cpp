/*
 * Serves a block of bytes through the stream reader calls. Read, Seek and Tell share one offset
 * into the copied bytes, which stays between 0 and their size; the subtraction in Read relies on
 * that to not wrap.
 */
#include "platform/engine/DataStreamReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

CefRefPtr<CefStreamReader> CefStreamReader::CreateForData(const void* data, size_t size)
{
    return new DataStreamReader(data, size);
}

// Null data gives an empty stream, whatever size says.
DataStreamReader::DataStreamReader(const void* data, size_t size)
    : m_data(static_cast<const char*>(data), static_cast<const char*>(data) + (data ? size : 0))
{
}

size_t DataStreamReader::Read(void* ptr, size_t size, size_t n)
{
    if (size == 0)
        return 0;
    // Whole items only: with 10 bytes left and size 4, at most 2 items are read and the last 2
    // bytes stay unread.
    size_t items = std::min(n, (m_data.size() - m_offset) / size);
    std::memcpy(ptr, m_data.data() + m_offset, items * size);
    m_offset += items * size;
    return items;
}

int DataStreamReader::Seek(int64_t offset, int whence)
{
    int64_t base = whence == SEEK_SET ? 0
        : whence == SEEK_CUR          ? static_cast<int64_t>(m_offset)
        : whence == SEEK_END          ? static_cast<int64_t>(m_data.size())
                                      : -1;
    if (base < 0)
        return -1;
    int64_t target = base + offset;
    if (target < 0 || target > static_cast<int64_t>(m_data.size()))
        return -1;
    m_offset = static_cast<size_t>(target);
    return 0;
}

int64_t DataStreamReader::Tell()
{
    return static_cast<int64_t>(m_offset);
}

int DataStreamReader::Eof()
{
    return m_offset >= m_data.size() ? 1 : 0;
}
