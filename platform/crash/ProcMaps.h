#pragma once

// The memory map of a process as the text of /proc/<pid>/maps, read once into memory set aside earlier,
// and walked line by line without allocating.

#include <cstddef>
#include <cstdint>

struct MapsLine {
    uint64_t nStart = 0;
    uint64_t nEnd = 0;
    uint64_t nOffset = 0;
    uint64_t nInode = 0;
    bool bReadable = false;
    const char* pPath = nullptr; // not NUL-terminated
    size_t nPathLen = 0;
};

class ProcMaps {
public:
    ProcMaps(const char* pText, size_t nSize)
        : m_pText(pText)
        , m_nSize(nSize)
    {
    }

    // Fills the line that starts at *pos and moves *pos past it; false at the end.
    bool Next(size_t* pos, MapsLine* line) const;
    // The mapping holding the address or, when the address lies in the unmapped gap below a mapping (a
    // stack pointer that overflowed its stack), the closest mapping above it within nMaxGap.
    bool FindAtOrAbove(uint64_t address, uint64_t nMaxGap, MapsLine* line) const;

private:
    const char* m_pText;
    size_t m_nSize;
};
