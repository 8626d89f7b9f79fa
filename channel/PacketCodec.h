// Writing and reading channel packets: lays a header and its payload into a
// zeroed datagram buffer for one send, and reads the header of a received
// datagram. Both sides of the channel (the endpoint and the main client's
// side) build their packets here so that they agree on every byte.
#pragma once

#include "channel/PacketHeader.h"

#include <array>
#include <cstdint>
#include <span>

using DatagramBuffer = std::array<uint8_t, kMaxDatagramSize>;
using UserWords = std::array<uint32_t, kUserWordCount>;

struct PacketFields {
    uint32_t dwType = 0;
    uint32_t dwSenderId = 0;
    uint32_t dwSession = 0;
    int32_t dwValue = 0;
    UserWords userWords {};
};

// Zeroes the buffer, writes the header (dwLength, magic and reserved word
// filled in) and the payload behind it. Returns the datagram length, or 0 when
// the payload does not fit into one datagram.
std::size_t WritePacket(
    DatagramBuffer& buffer, const PacketFields& fields, std::span<const uint8_t> payload = {});

// The header at the start of a datagram; bytes a short datagram lacks read as
// zero, as they would from the zeroed receive buffer.
PacketHeader ReadPacketHeader(std::span<const uint8_t> datagram);
