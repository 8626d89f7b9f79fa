// Builds the command records the stand-in sends: the 12-byte header and the
// fixed payload of each command, texts converted to the encoding the web
// process expects (UTF-8 for the creation URL and scripts, the ANSI code
// page for URL and HTML commands), and the zlib compression that turns a
// record into one data packet's payload.
#pragma once

#include "tools/mainclient/AnsiEncoder.h"
#include "tools/mainclient/SessionCommand.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mainclient {

// The stand-in's own windows as they travel in commands.
struct StandInHandles {
    commands::WireHandle topLevel = 0;
    commands::WireHandle hostArea = 0;
    commands::WireHandle dragWindow = 0; // named in creation records
    commands::WireHandle parking = 0;
    int32_t hostWidth = 0;
    int32_t hostHeight = 0;
};

struct EncodedCommand {
    std::vector<uint8_t> record; // empty when `error` is set
    std::string error;
    std::string warning; // e.g. a text cut to its field
};

// Largest payload of one data packet.
inline constexpr size_t kMaxPacketPayload = 10196;

class CommandEncoder {
public:
    CommandEncoder(AnsiEncoder ansi, StandInHandles handles);

    // For the verbs that are commands of the protocol; `cmd.text` holds the
    // text itself (an "@file" argument is read by the caller). A creation
    // record names `parent`, by default the host area.
    EncodedCommand Encode(const SessionCommand& cmd, std::optional<commands::WireHandle> parent = {}) const;

    static bool IsProtocolCommand(SessionVerb verb);

private:
    AnsiEncoder m_ansi;
    StandInHandles m_handles;
};

// One-call zlib compression at the default level; empty on failure.
std::vector<uint8_t> CompressRecord(const std::vector<uint8_t>& record);

} // namespace mainclient
