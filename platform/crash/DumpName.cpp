/*
 * Keeps a ready-made dump path built from a folder and a random id, so a name exists before any
 * crash. SetFolder comes first, because ChooseNew reuses the stored folder for each new name. Raw
 * system calls and fixed arrays keep the work off the heap.
 */
#include "platform/crash/DumpName.h"

#include "platform/crash/RawSyscalls.h"

#include <cstdint>
#include <ctime>

namespace {

struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

Guid RandomGuid()
{
    Guid guid {};
    if (sys::GetRandom(&guid, sizeof(guid)) != static_cast<long>(sizeof(guid))) {
        // No entropy source: the time and the thread still give a name that does not repeat in practice.
        timespec now {};
        sys::Call(SYS_clock_gettime, CLOCK_REALTIME, reinterpret_cast<long>(&now));
        guid.data1 = static_cast<uint32_t>(now.tv_sec);
        guid.data2 = static_cast<uint16_t>(now.tv_nsec);
        guid.data3 = static_cast<uint16_t>(now.tv_nsec >> 16);
        uint32_t tid = static_cast<uint32_t>(sys::GetTid());
        // Spreads the thread id over the first four bytes, lowest first; the variant bits set
        // below replace the top two bits of byte 0.
        for (int i = 0; i < 4; ++i)
            guid.data4[i] = static_cast<uint8_t>(tid >> (i * 8));
    }
    // Keeps the low 12 bits and sets the top digit: 0xabcd becomes 0x4bcd.
    guid.data3 = static_cast<uint16_t>((guid.data3 & 0x0fff) | 0x4000); // version 4: random
    guid.data4[0] = static_cast<uint8_t>((guid.data4[0] & 0x3f) | 0x80); // RFC 4122 variant
    return guid;
}

} // namespace

bool DumpName::SetFolder(const char* pszFolder)
{
    m_folder.Clear();
    m_folder.Append(pszFolder);
    ChooseNew();
    // A folder that fits may still leave no room for the 41 characters added to it (slash,
    // 36-character id, ".dmp"), so the path is checked too.
    return !m_folder.Truncated() && !m_path.Truncated();
}

void DumpName::ChooseNew()
{
    Guid guid = RandomGuid();
    m_path.Clear();
    m_path.Append(m_folder.c_str()).Append("/");
    m_path.AppendHex(guid.data1, 8).Append("-").AppendHex(guid.data2, 4).Append("-").AppendHex(guid.data3, 4);
    m_path.Append("-").AppendHex(guid.data4[0], 2).AppendHex(guid.data4[1], 2).Append("-");
    for (int i = 2; i < 8; ++i)
        m_path.AppendHex(guid.data4[i], 2);
    m_path.Append(".dmp");
}
