// The fixed 44-byte header that begins every datagram of the loopback channel
// between the web process and the main client, with the packet types, the
// magic word and the size limits both sides keep. All fields are 32-bit
// little-endian integers; the struct is the wire image (this code runs on
// little-endian machines only, which the static check below enforces).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t PKT_DATA = 1;
inline constexpr uint32_t PKT_HEARTBEAT = 2;
inline constexpr uint32_t PKT_CONNECT = 3;
inline constexpr uint32_t PKT_QUIT = 4;

inline constexpr uint32_t kPacketMagic = 0xFFFF2011;
inline constexpr std::size_t kPacketHeaderSize = 44;
inline constexpr std::size_t kMaxDatagramSize = 10240;
inline constexpr std::size_t kMaxPayloadSize = kMaxDatagramSize - kPacketHeaderSize;
inline constexpr std::size_t kUserWordCount = 4;

#pragma pack(push, 1)
struct PacketHeader {
    uint32_t dwLength; // whole datagram, header included
    uint32_t dwType;
    uint32_t dwSenderId;
    uint32_t dwReserved;
    uint32_t dwSession;
    int32_t dwValue;
    uint32_t dwMagic;
    uint32_t dwUserData[kUserWordCount];
};
#pragma pack(pop)

static_assert(
    std::endian::native == std::endian::little, "the header is copied to the wire as it lies in memory");
static_assert(sizeof(PacketHeader) == kPacketHeaderSize);
static_assert(offsetof(PacketHeader, dwLength) == 0);
static_assert(offsetof(PacketHeader, dwType) == 4);
static_assert(offsetof(PacketHeader, dwSenderId) == 8);
static_assert(offsetof(PacketHeader, dwReserved) == 12);
static_assert(offsetof(PacketHeader, dwSession) == 16);
static_assert(offsetof(PacketHeader, dwValue) == 20);
static_assert(offsetof(PacketHeader, dwMagic) == 24);
static_assert(offsetof(PacketHeader, dwUserData) == 28);
static_assert(kMaxPayloadSize == 10196);
