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

inline commands::WebCreateInfo CreateInfoFor(uint32_t hParent, int width = 200, int height = 100)
{
    commands::WebCreateInfo info {};
    info.hParent = hParent;
    info.rcBrowser = { 0, 0, width, height };
    std::strcpy(info.url, "http://example.test/");
    return info;
}
