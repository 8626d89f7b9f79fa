/*
 * Turns the command line into a ParsedOptions and holds the text printed for help.
 * ParseStandInOptions walks the arguments once, left to right, and writes each accepted value
 * straight into the options; the first one it cannot accept ends the walk with an error text. The
 * small parsers before it take a value only when all of its text fits the expected form. What
 * depends on several options at once, the host area and its fit into the window, is settled after
 * the walk, so the order of the options does not matter for it.
 */
#include "tools/mainclient/StandInOptions.h"

#include <charconv>
#include <string_view>

namespace mainclient {
namespace {

// Succeeds only when the whole text is one decimal number that fits an int. A leading minus is
// accepted, a plus sign or a space is not. For "12x" the conversion stops at the x, so end is not
// the end of the text and the result is false, although value has already become 12: callers must
// not use value after a failure.
bool ParseInt(std::string_view text, int& value)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Splits at the first x, so "1024x720" gives 1024 and 720, while "10x20x30" fails because "20x30"
// is not a number. Zero and negative sizes are refused. The outputs may already be changed when it
// returns false.
bool ParseSize(std::string_view text, int& width, int& height)
{
    size_t x = text.find('x');
    return x != std::string_view::npos && ParseInt(text.substr(0, x), width)
        && ParseInt(text.substr(x + 1), height) && width > 0 && height > 0;
}

bool ParseRect(std::string_view text, commands::WireRect& rect)
{
    int values[4];
    for (int i = 0; i < 4; ++i) {
        // The first three numbers end at a comma, the fourth takes all that is left. That is how a
        // surplus number is caught: with "1,2,3,4,5" the last round sees "4,5", which ParseInt
        // refuses.
        size_t comma = i < 3 ? text.find(',') : text.size();
        if (comma == std::string_view::npos || !ParseInt(text.substr(0, comma), values[i]))
            return false;
        text = i < 3 ? text.substr(comma + 1) : std::string_view();
    }
    rect = { values[0], values[1], values[2], values[3] };
    // Edges that are equal or swapped give an empty or inverted area and are refused. By then rect
    // has been overwritten, which does no harm to a caller that gives up on false.
    return rect.right > rect.left && rect.bottom > rect.top;
}

} // namespace

ParsedOptions ParseStandInOptions(int argc, const char* const* argv)
{
    ParsedOptions parsed;
    StandInOptions& o = parsed.options;
    bool hostGiven = false;
    // Returns a copy of parsed, so the caller also gets the options read before the error; error
    // being non-empty is what marks the failure.
    auto fail = [&](const std::string& text) {
        parsed.error = text;
        return parsed;
    };
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        // Only arguments with two dashes are split, and only at the first equals sign:
        // "--homepage=/a=b" gives the value "/a=b". A single-dash switch such as "-x=1" stays
        // whole, as it belongs to the web process. Without an equals sign value stays empty, which
        // the options that need one treat as missing.
        if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        auto needValue
            = [&]() { return value.empty() ? "option " + std::string(arg) + " needs a value" : ""; };
        // Everything after a bare "--" is handed on unread, even what looks like an option of this
        // program. The inner loop moves the shared index to argc, which ends the outer loop too.
        if (arg == "--") {
            for (++i; i < argc; ++i)
                o.passThrough.emplace_back(argv[i]);
        } else if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "--homepage") {
            if (value.empty())
                return fail(needValue());
            o.homepage = value;
        } else if (arg == "--check") {
            o.checkOnly = true;
        } else if (arg == "--no-launch") {
            o.launch = false;
        } else if (arg == "--port") {
            // Zero is allowed because it stands for picking a free port. The upper bound matters
            // later, when the port is narrowed to 16 bits for the launch arguments.
            if (!ParseInt(value, o.port) || o.port < 0 || o.port > 65535)
                return fail("--port needs a port number, 0 to 65535");
        } else if (arg == "--time") {
            int time = 0;
            // Read as a signed int, so the largest time accepted is 2147483647; negatives are
            // refused before the cast would turn them into huge values.
            if (!ParseInt(value, time) || time < 0)
                return fail("--time needs seconds, a number of 0 or more");
            o.serverTime = static_cast<uint32_t>(time);
        } else if (arg == "--size") {
            if (!ParseSize(value, o.layout.width, o.layout.height))
                return fail("--size needs WIDTHxHEIGHT, e.g. 1024x720");
        } else if (arg == "--host") {
            if (!ParseRect(value, o.layout.hostArea))
                return fail("--host needs LEFT,TOP,RIGHT,BOTTOM with RIGHT > LEFT and BOTTOM > TOP");
            hostGiven = true;
        } else if (arg == "--drag") {
            if (value == "top")
                o.dragTarget = DragTarget::TopLevel;
            else if (value == "own")
                o.dragTarget = DragTarget::OwnWindow;
            else
                return fail("--drag needs top or own");
        } else if (arg == "--drag-size") {
            if (!ParseSize(value, o.layout.dragWidth, o.layout.dragHeight))
                return fail("--drag-size needs WIDTHxHEIGHT");
        } else if (arg == "--serve") {
            if (value.empty())
                return fail(needValue());
            o.serveDir = value;
        } else if (arg == "--end-timeout") {
            if (!ParseInt(value, o.endTimeoutMs) || o.endTimeoutMs < 0)
                return fail("--end-timeout needs milliseconds");
        } else if (arg.starts_with("--")) {
            // Must come after all known long options and before the single-dash case. Otherwise a
            // mistyped "--prot=1" would also match the "-" test below and go silently to the web
            // process.
            return fail("unknown option " + std::string(arg) + " (see --help)");
        } else if (arg.starts_with("-") && arg != "-") {
            o.passThrough.emplace_back(argv[i]);
        } else if (o.sessionFile.empty()) {
            // A lone "-" also ends up here, since the case above excludes it; it selects standard
            // input.
            o.sessionFile = arg;
        } else {
            return fail("only one session file may be given (also got " + std::string(arg) + ")");
        }
    }
    // Computed only now because --size may follow on the command line. The default 1024x720 gives
    // 8,40,1016,712: a margin of 8 at the left, right and bottom, and 40 at the top.
    if (!hostGiven)
        o.layout.hostArea = { 8, 40, o.layout.width - 8, o.layout.height - 8 };
    // An area of 0,0,1100,500 in a window 1024 wide is refused here, because 1100 is greater than
    // 1024.
    if (o.layout.hostArea.right > o.layout.width || o.layout.hostArea.bottom > o.layout.height)
        return fail("--host must lie inside the top-level window (--size)");
    return parsed;
}

// Returns a string literal, so the caller must not free it. The defaults quoted in the text are
// not taken from the code: a changed default in StandInOptions or kDefaultWaitMs has to be changed
// here as well.
const char* UsageText()
{
    return R"(usage: mainclient [options] [SESSION|-] [-SWITCH ...] [-- SWITCH ...]

Plays the main client for the web process: creates its windows (a top-level
window with a host area, a parking window, a drag window), opens its channel
side on 127.0.0.1, starts zumbrahomepage with
  -proc=<our pid> -thr=<our thread id> -port=<channel port> -time=<server time>
and the pass-through switches (arguments starting with one dash, such as
-NeiBuRenYuan, and everything after --), then runs the SESSION file (or
standard input), one command a line. Every event is printed on standard
output as one JSON line; errors go to standard error. On a terminal the
session is interactive: a prompt, events shown as they come, errors do not
end it.

options:
  --homepage=PATH    the web process (default: zumbrahomepage beside mainclient)
  --no-launch        do not start it; print the command line to start it with
  --port=N           channel port (default: the first free one of 10070..10119)
  --time=SECONDS     value of -time= (default: now)
  --size=WxH         top-level window (default 1024x720)
  --host=L,T,R,B     host area inside the top-level (default 8,40,W-8,H-8)
  --drag=top|own     drag window named by create: the top-level (default) or
                     the separate drag window
  --drag-size=WxH    the separate drag window (default 400x60)
  --serve=DIR        serve DIR over HTTP on 127.0.0.1; a URL starting with /
                     in create and load is taken relative to that server
  --end-timeout=MS   at the end, time the web process gets to exit after
                     PKT_QUIT before it is killed (default 10000)
  --check            only check the session's lines, run nothing
  -h, --help         this text

session commands (ID: object id, a number; RECT: left,top,right,bottom):
  enable                      CMD_SRV_ENABLE_EVENTS
  windows                     CMD_SRV_SET_WINDOWS (top-level, parking window)
  create ID URL [RECT] [CAPTION] [in=AREA]
                              CMD_SRV_CREATE in the host area or AREA
                              (default RECT: 0,0 and the parent's size;
                              CAPTION: drag band height, default 0)
  area NAME RECT              a further child of the top-level at RECT (in
                              the top-level) to create browsers in; the
                              names host, top and drag are taken
  load ID URL                 CMD_SRV_LOAD_URL
  html ID TEXT | html ID @FILE
                              CMD_SRV_SET_HTML (FILE relative to the session)
  script ID JAVASCRIPT        CMD_SRV_RUN_SCRIPT (rest of the line)
  resize ID RECT              CMD_SRV_RESIZE
  back|forward|reload|stop|lostfocus|unregister ID
                              CMD_SRV_GO_BACK ... CMD_SRV_UNREGISTER
  finish                      CMD_SRV_CLIENT_FINISH
  quit                        PKT_QUIT
  wait EVENT [ID|*] [MS] [FIELD=VALUE|FIELD^=PREFIX ...]
                              wait for the first event not yet waited for
                              that matches (default 10000 ms); EVENT is a
                              code, a CMD_CLIENT_ name, WM_DELETE_WINDOW or
                              PROCESS_EXIT; FIELD is a key of its JSON line,
                              VALUE may be "quoted"; e.g.
                              wait CMD_CLIENT_LOAD_END 7 5000 title="Lobby"
  clear                       later waits look only at events that come
                              after it (a page may send more than asked for)
  sleep MS                    show events for a while
  screenshot FILE.png         PNG of the top-level window as shown (FILE
                              relative to the working folder)
  expect-exit CODE [MS]       wait for the web process to exit with CODE
                              (-1 is 255)
  kill [SIGNAL]               signal the web process (default 9)
  destroy [AREA]              destroy the top-level window, or one area
                              (host included) with the browsers in it
  # ...                       a comment

output: one JSON object a line, "event" (a CMD_CLIENT_ name, or READY,
LAUNCHED, WM_DELETE_WINDOW, PROCESS_EXIT) and "t" (milliseconds since the
start); channel events add "code", "id", "flags" and the payload's fields,
and "problem" when the record does not match its layout.

exit status: 0 when every command succeeded, 1 when a command failed (a wait
timed out, an exit code differed, a send failed), 2 for a usage or session
error or when the stand-in could not start.
)";
}

} // namespace mainclient
