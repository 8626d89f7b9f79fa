// One record on its way from the socket and guard threads to the user's
// callback: a received data payload (kept at its own length), a connect
// notice or a quit notice. Records live in memory only, never on the wire.
#pragma once

#include "channel/PacketHeader.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

inline constexpr std::size_t kIpTextSize = 20;

struct ChannelRecord {
    int32_t nType = 0;
    int32_t nLength = 0;
    std::vector<uint8_t> data; // nLength bytes
    int32_t nFromPort = 0;
    char szFromIp[kIpTextSize] {};
    uint16_t wTag = 0;
    uint16_t wReserved = 0;
    int32_t nReserved = 0;
};

// The record a checked datagram turns into, or none (heartbeats). A data
// payload is kept only when the endpoint's tag is 0.
std::optional<ChannelRecord> MakeRecordForPacket(
    std::span<const uint8_t> datagram, int32_t nFromPort, const char* pszFromIp, uint16_t wTag);

// The quit notice the guard thread hands over on loss or connect time-out.
ChannelRecord MakeQuitRecord();

// Copies at most kIpTextSize - 1 characters and terminates.
void CopyIpText(char (&target)[kIpTextSize], const char* pszSource);
