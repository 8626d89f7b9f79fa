/*
 * Lays out the dump by handing out offsets and writing at them by position, so reserved records
 * can be filled in later in any order. The first failure sets a flag that stops later writes, so
 * one look at Failed() at the end is enough.
 */
#include "platform/crash/DumpFile.h"

#include "platform/crash/RawSyscalls.h"

uint32_t DumpFile::Reserve(size_t nBytes)
{
    // Rounds up to a multiple of 8: an end of 13 gives 16, and 16 stays 16.
    uint64_t rva = (m_nEnd + 7) & ~uint64_t(7);
    if (rva + nBytes > UINT32_MAX) {
        m_bFailed = true;
        // 0 is also the first valid offset, so only Failed() tells the two apart.
        return 0;
    }
    m_nEnd = rva + nBytes;
    return static_cast<uint32_t>(rva);
}

void DumpFile::WriteAt(uint32_t rva, const void* pData, size_t nBytes)
{
    const char* p = static_cast<const char*>(pData);
    while (nBytes > 0 && !m_bFailed) {
        ssize_t n = sys::PWrite(m_fd, p, nBytes, rva);
        if (n <= 0) {
            m_bFailed = true;
            return;
        }
        p += n;
        rva += static_cast<uint32_t>(n);
        nBytes -= static_cast<size_t>(n);
    }
}

uint32_t DumpFile::Append(const void* pData, size_t nBytes)
{
    uint32_t rva = Reserve(nBytes);
    WriteAt(rva, pData, nBytes);
    return rva;
}

uint32_t DumpFile::AppendString(const char* psz)
{
    uint32_t nChars = 0;
    while (psz[nChars])
        ++nChars;
    uint32_t nBytes = nChars * 2;
    uint32_t rva = Reserve(4 + nBytes + 2);
    WriteAt(rva, &nBytes, 4);
    uint16_t chunk[128];
    // The <= includes the closing NUL, which the stored length leaves out: "abc" stores 6 but
    // writes 8 bytes of text.
    for (uint32_t i = 0; i <= nChars; i += 128) {
        uint32_t n = 0;
        for (; n < 128 && i + n <= nChars; ++n)
            chunk[n] = static_cast<uint8_t>(psz[i + n]);
        WriteAt(rva + 4 + i * 2, chunk, n * 2);
    }
    return rva;
}
