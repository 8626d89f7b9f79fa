// The stand-in's own command line: where the web process is, the channel
// port, the windows' sizes, the session file, and the switches passed
// through to the web process. Also the usage text of `mainclient --help`,
// which documents the session language.
#pragma once

#include "tools/mainclient/StandInWindows.h"

#include <optional>
#include <string>
#include <vector>

namespace mainclient {

enum class DragTarget { TopLevel, OwnWindow };

struct StandInOptions {
    std::string homepage; // empty: zumbrahomepage beside this program
    bool launch = true;
    int port = 0; // 0: the first free port of 10070..10119
    std::optional<uint32_t> serverTime; // empty: now
    WindowLayout layout;
    DragTarget dragTarget = DragTarget::TopLevel;
    std::string serveDir; // empty: no HTTP server
    int endTimeoutMs = 10000;
    std::string sessionFile; // empty or "-": standard input
    std::vector<std::string> passThrough;
    bool help = false;
    bool checkOnly = false; // parse the session, run nothing
};

struct ParsedOptions {
    StandInOptions options;
    std::string error;
};

ParsedOptions ParseStandInOptions(int argc, const char* const* argv);

const char* UsageText();

} // namespace mainclient
