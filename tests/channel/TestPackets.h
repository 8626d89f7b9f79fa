// Well-formed channel datagrams for tests, and a way to spoil one.
#pragma once

#include "channel/PacketCodec.h"

#include <cstring>
#include <vector>

inline std::vector<uint8_t> MakeDatagram(
    uint32_t dwType, std::vector<uint8_t> payload = {}, int32_t dwValue = 0)
{
    DatagramBuffer buffer;
    PacketFields fields;
    fields.dwType = dwType;
    fields.dwSenderId = 77;
    fields.dwSession = 123456789;
    fields.dwValue = dwValue;
    fields.userWords = { 9001, 0, 0, 0 };
    const std::size_t nLength = WritePacket(buffer, fields, payload);
    // Only the nLength bytes WritePacket reports are copied, so the vector's size is the
    // datagram's length.
    return { buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(nLength) };
}

// The four bytes from nOffset must lie inside the datagram. memcpy lets the offset be unaligned
// and writes in machine byte order.
inline void PutWord(std::vector<uint8_t>& datagram, std::size_t nOffset, uint32_t dwWord)
{
    std::memcpy(datagram.data() + nOffset, &dwWord, sizeof dwWord);
}
