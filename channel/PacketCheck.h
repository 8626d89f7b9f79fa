// The checks every received datagram passes before either side of the channel
// acts on it, as pure functions so that they can be tested and fuzzed without
// sockets. The checks run in a fixed order and the first that fails names the
// verdict; a datagram that fails any of them is dropped without an answer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

enum class PacketVerdict {
    Accepted,
    LengthMismatch, // dwLength differs from the bytes received
    TooShort, // fewer bytes than a header
    BadMagic,
    UnknownType,
    NotFromPeer, // wrong source address, or wrong source port once the peer port is known
};

struct UdpAddress {
    std::string_view ip; // dotted text
    int nPort = 0; // 0: not known yet
};

// Length field, size, magic and type.
PacketVerdict CheckPacketFormat(std::span<const uint8_t> datagram);

// The source must be the peer's address; once the peer port is known, every
// packet but PKT_CONNECT must also come from that port.
bool IsFromPeer(uint32_t dwType, const UdpAddress& source, const UdpAddress& peer);

// All checks in order.
PacketVerdict CheckReceivedPacket(
    std::span<const uint8_t> datagram, const UdpAddress& source, const UdpAddress& peer);

const char* PacketVerdictName(PacketVerdict verdict);
