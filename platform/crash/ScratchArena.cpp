#include "platform/crash/ScratchArena.h"

#include <cstring>
#include <sys/mman.h>

ScratchArena::ScratchArena(size_t nBytes)
{
    // Reserved, not touched: pages only become real in the dump helper that writes into them.
    void* p
        = mmap(nullptr, nBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) {
        m_pBase = static_cast<uint8_t*>(p);
        m_nSize = nBytes;
    }
}

ScratchArena::~ScratchArena()
{
    if (m_pBase)
        munmap(m_pBase, m_nSize);
}

void* ScratchArena::Allocate(size_t nBytes)
{
    size_t nAligned = (nBytes + 15) & ~size_t(15);
    if (!m_pBase || nAligned > m_nSize - m_nUsed)
        return nullptr;
    void* p = m_pBase + m_nUsed;
    m_nUsed += nAligned;
    memset(p, 0, nBytes);
    return p;
}
