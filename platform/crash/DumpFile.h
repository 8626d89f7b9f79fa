#pragma once

// The dump file being written: hands out file offsets (RVAs) by appending and writes records at them.
// Any failed write makes the whole file count as failed, so a partial dump is never reported as written.

#include <cstddef>
#include <cstdint>

class DumpFile {
public:
    explicit DumpFile(int fd)
        : m_fd(fd)
    {
    }

    // Reserves nBytes at the end of the file and returns their offset.
    uint32_t Reserve(size_t nBytes);
    void WriteAt(uint32_t rva, const void* pData, size_t nBytes);
    // Reserve and write in one step.
    uint32_t Append(const void* pData, size_t nBytes);
    // A MINIDUMP_STRING (byte length, UTF-16 text, NUL) of an ASCII/UTF-8 path, bytes above 0x7f kept as is.
    uint32_t AppendString(const char* psz);

    bool Failed() const { return m_bFailed; }

private:
    int m_fd;
    uint64_t m_nEnd = 0;
    bool m_bFailed = false;
};
