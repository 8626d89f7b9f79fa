/*
 * Parses maps text in place, one line per call of Next, with the caller's position as the only
 * walking state. The small parsers advance a shared cursor that stops at the line end, so a short
 * line yields zeros or an empty path instead of running into the next.
 */
#include "platform/crash/ProcMaps.h"

namespace {

// Stops at the first character that is not a lowercase hex digit and leaves p on it; no digits
// give 0.
uint64_t ParseHex(const char*& p, const char* end)
{
    uint64_t n = 0;
    for (; p < end; ++p) {
        char c = *p;
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            break;
        n = n * 16 + static_cast<uint64_t>(digit);
    }
    return n;
}

uint64_t ParseDecimal(const char*& p, const char* end)
{
    uint64_t n = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        n = n * 10 + static_cast<uint64_t>(*p - '0');
    return n;
}

void SkipField(const char*& p, const char* end)
{
    while (p < end && *p != ' ')
        ++p;
    while (p < end && *p == ' ')
        ++p;
}

} // namespace

bool ProcMaps::Next(size_t* pos, MapsLine* line) const
{
    if (*pos >= m_nSize)
        return false;
    const char* p = m_pText + *pos;
    const char* end = p;
    while (end < m_pText + m_nSize && *end != '\n')
        ++end;
    *pos = static_cast<size_t>(end - m_pText) + 1;

    // "start-end perms offset dev inode   path"
    *line = MapsLine {};
    line->nStart = ParseHex(p, end);
    if (p < end && *p == '-')
        ++p;
    line->nEnd = ParseHex(p, end);
    SkipField(p, end);
    line->bReadable = p < end && *p == 'r';
    SkipField(p, end);
    line->nOffset = ParseHex(p, end);
    SkipField(p, end);
    SkipField(p, end);
    line->nInode = ParseDecimal(p, end);
    while (p < end && *p == ' ')
        ++p;
    line->pPath = p;
    // The path runs to the line end, so spaces inside it survive; an anonymous mapping gets length
    // 0.
    line->nPathLen = static_cast<size_t>(end - p);
    return true;
}

bool ProcMaps::FindAtOrAbove(uint64_t address, uint64_t nMaxGap, MapsLine* line) const
{
    size_t pos = 0;
    while (Next(&pos, line)) {
        // Relies on the kernel listing mappings in ascending order, so the first one ending above
        // the address decides. For 0x6ff0 and a mapping 0x7000-0x9000 the gap is 0x10.
        if (address < line->nEnd)
            return address >= line->nStart || line->nStart - address <= nMaxGap;
    }
    return false;
}
