/*
 * Turns a datagram's header type into the record for the callback, and builds the quit notice
 * without any datagram.
 */
#include "channel/ChannelRecord.h"

#include "channel/IVDPC.h"
#include "channel/PacketCodec.h"

#include <cstring>

using namespace vanduProcClient;

std::optional<ChannelRecord> MakeRecordForPacket(
    std::span<const uint8_t> datagram, int32_t nFromPort, const char* pszFromIp, uint16_t wTag)
{
    ChannelRecord record;
    record.wTag = wTag;
    switch (ReadPacketHeader(datagram).dwType) {
    case PKT_DATA:
        record.nType = REC_DATA;
        // The size test keeps begin() + 44 inside the datagram: 50 bytes with tag 0 yield 6 bytes
        // of data. A bare header or a nonzero tag still gives a REC_DATA record, with nLength 0.
        if (wTag == 0 && datagram.size() > kPacketHeaderSize) {
            record.data.assign(datagram.begin() + kPacketHeaderSize, datagram.end());
            record.nLength = static_cast<int32_t>(record.data.size());
        }
        record.nFromPort = nFromPort;
        CopyIpText(record.szFromIp, pszFromIp);
        return record;
    case PKT_CONNECT:
        record.nType = REC_CONNECTED;
        return record;
    case PKT_QUIT:
        record.nType = REC_QUIT;
        return record;
    default:
        return std::nullopt;
    }
}

ChannelRecord MakeQuitRecord()
{
    ChannelRecord record;
    record.nType = REC_QUIT;
    return record;
}

void CopyIpText(char (&target)[kIpTextSize], const char* pszSource)
{
    // Zeroing all 20 bytes supplies the terminator, since at most 19 are copied; a null source
    // leaves an empty text.
    std::memset(target, 0, sizeof target);
    if (pszSource)
        std::memcpy(target, pszSource, strnlen(pszSource, sizeof target - 1));
}
