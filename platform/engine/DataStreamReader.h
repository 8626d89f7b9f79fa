// A CefStreamReader over its own copy of a block of bytes.
#pragma once

#include "platform/engine/CefRequest.h"

#include <vector>

class DataStreamReader : public CefStreamReader {
public:
    DataStreamReader(const void* data, size_t size);

    size_t Read(void* ptr, size_t size, size_t n) override;
    int Seek(int64_t offset, int whence) override;
    int64_t Tell() override;
    int Eof() override;

private:
    std::vector<char> m_data;
    size_t m_offset = 0;
    IMPLEMENT_REFCOUNTING(DataStreamReader);
};
