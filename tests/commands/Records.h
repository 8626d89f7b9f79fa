// Builders for the command records the main client sends, as raw bytes.
#pragma once

#include "commands/CommandSet.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

// A record of totalSize bytes: the header (dwSize = totalSize unless given)
// and a zero-filled payload.
inline std::vector<uint8_t> MakeRecord(uint16_t code, uint32_t objId, uint32_t totalSize, uint32_t dwSize = 0)
{
    std::vector<uint8_t> record(totalSize);
    commands::CmdHeader header { dwSize ? dwSize : totalSize, code, 0, objId };
    std::memcpy(record.data(), &header, std::min<size_t>(sizeof header, record.size()));
    return record;
}

template<typename Payload>
requires std::is_class_v<Payload> std::vector<uint8_t> MakeRecord(
    uint16_t code, uint32_t objId, const Payload& payload)
{
    std::vector<uint8_t> record = MakeRecord(code, objId, commands::kRecordSizeOf<Payload>);
    std::memcpy(record.data() + commands::kHeaderSize, &payload, sizeof payload);
    return record;
}

inline std::vector<uint8_t> Compress(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out(compressBound(bytes.size()));
    uLongf length = out.size();
    compress2(out.data(), &length, bytes.data(), bytes.size(), Z_DEFAULT_COMPRESSION);
    out.resize(length);
    return out;
}

// The header of an event record as the main client receives it (compressed),
// and its payload when asked; a zero header when it does not decompress.
inline commands::CmdHeader EventOf(
    const std::vector<uint8_t>& compressed, std::vector<uint8_t>* payload = nullptr)
{
    std::vector<uint8_t> record(commands::kMaxRecordSize);
    uLongf length = record.size();
    commands::CmdHeader header {};
    if (uncompress(record.data(), &length, compressed.data(), compressed.size()) == Z_OK
        && length >= commands::kHeaderSize) {
        std::memcpy(&header, record.data(), sizeof header);
        if (payload)
            payload->assign(
                record.begin() + commands::kHeaderSize, record.begin() + static_cast<long>(length));
    }
    return header;
}

inline commands::WebCreateInfo CreateInfoFor(uint32_t hParent, int width = 200, int height = 100)
{
    commands::WebCreateInfo info {};
    info.hParent = hParent;
    info.rcBrowser = { 0, 0, width, height };
    std::strcpy(info.url, "http://example.test/");
    return info;
}
