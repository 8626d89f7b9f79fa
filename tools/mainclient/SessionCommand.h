// One line of a stand-in session, parsed: what the main client is asked to
// do next (send a command, wait for an event, take a screenshot, ...).
// Parsing is separate from running so that a session can be checked line
// by line and the grammar tested on its own.
#pragma once

#include "commands/CommandSet.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mainclient {

enum class SessionVerb {
    Enable, // CMD_SRV_ENABLE_EVENTS
    Create, // CMD_SRV_CREATE
    Load, // CMD_SRV_LOAD_URL
    Html, // CMD_SRV_SET_HTML
    Script, // CMD_SRV_RUN_SCRIPT
    Resize, // CMD_SRV_RESIZE
    Back, // CMD_SRV_GO_BACK
    Forward, // CMD_SRV_GO_FORWARD
    Reload, // CMD_SRV_RELOAD
    Stop, // CMD_SRV_STOP_LOAD
    LostFocus, // CMD_SRV_LOST_FOCUS
    Unregister, // CMD_SRV_UNREGISTER
    Windows, // CMD_SRV_SET_WINDOWS
    Finish, // CMD_SRV_CLIENT_FINISH
    Quit, // PKT_QUIT
    Wait, // wait for an event
    Clear, // waits look only at events that come later
    Sleep, // pump events for a while
    Screenshot, // PNG of the top-level window
    ExpectExit, // wait for the web process to end with a given code
    Kill, // signal the web process
    Area, // a further child window of the top-level to create browsers in
    Destroy, // destroy the stand-in's top-level window or one area
};

// Events the stand-in reports about itself, beside the channel's events.
inline constexpr std::string_view kLocalEventCloseRequest = "WM_DELETE_WINDOW";
inline constexpr std::string_view kLocalEventProcessExit = "PROCESS_EXIT";

// One field condition of a `wait`: the field's text (a string as it is, a
// number in decimal) equals the value, or begins with it.
struct FieldMatch {
    std::string key;
    std::string value;
    bool prefix = false;
};

// What a `wait` is looking for: a channel event code or a local event name,
// optionally for one object id and with given field values.
struct EventFilter {
    std::variant<uint16_t, std::string> event;
    std::optional<uint32_t> objId;
    std::vector<FieldMatch> fields;
};

struct SessionCommand {
    SessionVerb verb {};
    uint32_t objId = 0;
    std::string text; // URL, HTML, script, file name, "@file" or an area name
    std::string parent; // create: the area that becomes the parent; empty: the host area
    std::optional<commands::WireRect> rect;
    std::optional<int32_t> caption;
    EventFilter filter;
    int timeoutMs = 0; // wait, expect-exit; sleep duration
    int number = 0; // expected exit code, signal number
};

struct ParsedLine {
    std::optional<SessionCommand> command; // empty for blank and comment lines
    std::string error; // set when the line is not understood
};

inline constexpr int kDefaultWaitMs = 10000;

// Parses one session line. Blank lines and lines starting with '#' give
// neither a command nor an error.
ParsedLine ParseSessionLine(std::string_view line);

// Parses every line of a session file; prints each error with its line
// number and returns true when there was none.
bool CheckSession(const std::string& file, std::ostream& errors);

// Event code for a name such as "CMD_CLIENT_LOAD_END" or a decimal code.
std::optional<uint16_t> EventCodeFromText(std::string_view text);

} // namespace mainclient
