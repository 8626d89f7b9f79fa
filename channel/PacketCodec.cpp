/*
 * Converts between PacketHeader and raw bytes by memcpy, so the byte buffers need no particular
 * alignment.
 */
#include "channel/PacketCodec.h"

#include <algorithm>
#include <cstring>

std::size_t WritePacket(DatagramBuffer& buffer, const PacketFields& fields, std::span<const uint8_t> payload)
{
    if (payload.size() > kMaxPayloadSize)
        return 0;
    // Clears the whole buffer, so nothing of an earlier, longer packet remains behind this one.
    buffer.fill(0);
    PacketHeader header {};
    // A 6-byte payload gives 50, also the return value; the check above keeps the sum within
    // 10240.
    header.dwLength = static_cast<uint32_t>(kPacketHeaderSize + payload.size());
    header.dwType = fields.dwType;
    header.dwSenderId = fields.dwSenderId;
    header.dwReserved = 0;
    header.dwSession = fields.dwSession;
    header.dwValue = fields.dwValue;
    header.dwMagic = kPacketMagic;
    std::copy(fields.userWords.begin(), fields.userWords.end(), header.dwUserData);
    std::memcpy(buffer.data(), &header, sizeof header);
    if (!payload.empty())
        std::memcpy(buffer.data() + kPacketHeaderSize, payload.data(), payload.size());
    return header.dwLength;
}

PacketHeader ReadPacketHeader(std::span<const uint8_t> datagram)
{
    PacketHeader header {};
    // An empty span may have a null data pointer, which memcpy must not be given.
    if (!datagram.empty())
        std::memcpy(&header, datagram.data(), std::min(datagram.size(), sizeof header));
    return header;
}
