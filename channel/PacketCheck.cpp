/*
 * Judges a datagram by its header first and its source second, from the arguments alone.
 * CheckReceivedPacket runs CheckPacketFormat before IsFromPeer, so the type that selects the port
 * rule is already known to be valid. No state is kept between calls; the caller passes the peer's
 * address each time.
 */
#include "channel/PacketCheck.h"

#include "channel/PacketCodec.h"

PacketVerdict CheckPacketFormat(std::span<const uint8_t> datagram)
{
    const PacketHeader header = ReadPacketHeader(datagram);
    // Works for any size because ReadPacketHeader fills missing bytes with zero. An empty datagram
    // matches here, 0 against 0, and fails next as TooShort.
    if (header.dwLength != datagram.size())
        return PacketVerdict::LengthMismatch;
    if (datagram.size() < kPacketHeaderSize)
        return PacketVerdict::TooShort;
    if (header.dwMagic != kPacketMagic)
        return PacketVerdict::BadMagic;
    // Relies on the packet types being contiguous, 1 to 4.
    if (header.dwType < PKT_DATA || header.dwType > PKT_QUIT)
        return PacketVerdict::UnknownType;
    return PacketVerdict::Accepted;
}

bool IsFromPeer(uint32_t dwType, const UdpAddress& source, const UdpAddress& peer)
{
    if (source.ip != peer.ip)
        return false;
    // With the peer known at port 5000, a connect from 6000 passes while data from 6000 does not.
    return dwType == PKT_CONNECT || peer.nPort == 0 || source.nPort == peer.nPort;
}

PacketVerdict CheckReceivedPacket(
    std::span<const uint8_t> datagram, const UdpAddress& source, const UdpAddress& peer)
{
    const PacketVerdict verdict = CheckPacketFormat(datagram);
    if (verdict != PacketVerdict::Accepted)
        return verdict;
    if (!IsFromPeer(ReadPacketHeader(datagram).dwType, source, peer))
        return PacketVerdict::NotFromPeer;
    return PacketVerdict::Accepted;
}

const char* PacketVerdictName(PacketVerdict verdict)
{
    switch (verdict) {
    case PacketVerdict::Accepted:
        return "accepted";
    case PacketVerdict::LengthMismatch:
        return "length field differs from the datagram size";
    case PacketVerdict::TooShort:
        return "shorter than a header";
    case PacketVerdict::BadMagic:
        return "wrong magic";
    case PacketVerdict::UnknownType:
        return "unknown packet type";
    case PacketVerdict::NotFromPeer:
        return "not from the peer";
    }
    return "unknown verdict";
}
