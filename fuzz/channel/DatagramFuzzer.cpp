// Arbitrary datagrams through the receive checks and the record building, as
// the socket thread applies them. The first byte picks the source port and
// whether the peer port is known yet; the rest is the datagram.
#include "channel/ChannelRecord.h"
#include "channel/IVDPC.h"
#include "channel/PacketCheck.h"
#include "channel/PacketCodec.h"

#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0 || nSize - 1 > kMaxDatagramSize)
        return 0;
    const uint8_t choice = pData[0];
    const std::span<const uint8_t> datagram(pData + 1, nSize - 1);
    const UdpAddress source { (choice & 4) ? "127.0.0.2" : "127.0.0.1", (choice & 1) ? 10100 : 9100 };
    const UdpAddress peer { "127.0.0.1", (choice & 2) ? 10100 : 0 };
    if (CheckReceivedPacket(datagram, source, peer) != PacketVerdict::Accepted)
        return 0;

    const PacketHeader header = ReadPacketHeader(datagram);
    if (header.dwLength != datagram.size() || datagram.size() < kPacketHeaderSize
        || header.dwMagic != kPacketMagic)
        std::abort(); // accepted something the checks must refuse
    const uint16_t wTag = (choice & 8) ? 1 : 0;
    const std::optional<ChannelRecord> record
        = MakeRecordForPacket(datagram, source.nPort, source.ip.data(), wTag);
    if (header.dwType == PKT_HEARTBEAT) {
        if (record)
            std::abort();
        return 0;
    }
    if (!record || record->nLength != static_cast<int32_t>(record->data.size()))
        std::abort();
    if (record->nType == vanduProcClient::REC_DATA && wTag == 0
        && record->data.size() != datagram.size() - kPacketHeaderSize)
        std::abort();
    return 0;
}
