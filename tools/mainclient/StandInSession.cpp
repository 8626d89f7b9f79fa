/*
 * Runs a whole session: opens the channel, creates the windows, starts the web process, carries
 * out the session lines one by one and finally makes the web process end. StartUp has to succeed
 * first, because the later steps use the channel, windows and encoder it creates. All waiting goes
 * through PumpUntil, which keeps calling HandleReady to collect window events, arrived packets and
 * the process exit. Each of these passes through Report, which prints it and appends it to
 * m_events. The wait command then searches that log, so an event may arrive before the line that
 * waits for it.
 */
#include "tools/mainclient/StandInSession.h"

#include "commands/CodeNames.h"
#include "tools/mainclient/ArrivalForwarder.h"
#include "tools/mainclient/MainClientChannel.h"
#include "tools/mainclient/StandInWindows.h"
#include "tools/mainclient/StaticFileServer.h"
#include "tools/mainclient/WebProcessLauncher.h"
#include "tools/mainclient/WindowScreenshot.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <unistd.h>

namespace mainclient {
namespace {

// Without a process descriptor (old kernels) the loop looks for the exit this often.
constexpr int kLongestSleepMs = 100;
// Packets the web process sent just before it ended may be noticed after its end.
constexpr std::chrono::milliseconds kLastPacketsGrace { 200 };

// An empty file is a valid result and sets no error, so callers have to look at error and not at
// the returned text.
std::string ReadWholeFile(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Looks beside the running executable, whatever the working folder is. If the link cannot be read,
// the result is "./zumbrahomepage".
std::string DefaultHomepage()
{
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::path(".") : self.parent_path()) / "zumbrahomepage";
}

bool Matches(const EventFilter& filter, const EventJson& event)
{
    // An event that carries no id never matches a filter that names one.
    if (filter.objId && (!event.contains("id") || event["id"] != *filter.objId))
        return false;
    for (const auto& field : filter.fields) {
        if (!event.contains(field.key))
            return false;
        const auto& value = event[field.key];
        // Strings are compared without their JSON quotes; other values use their JSON text, so the
        // number 7 is compared as "7" and a boolean as "true" or "false".
        std::string text = value.is_string() ? value.get<std::string>() : value.dump();
        if (field.prefix ? !text.starts_with(field.value) : text != field.value)
            return false;
    }
    if (auto code = std::get_if<uint16_t>(&filter.event))
        return event.contains("code") && event["code"] == *code;
    return event["event"] == std::get<std::string>(filter.event);
}

// Describes a filter for the message of a failed wait. For PROCESS_EXIT with the field code equal
// to 0 it gives: PROCESS_EXIT with code = "0".
std::string FilterText(const EventFilter& filter)
{
    std::string text;
    if (auto code = std::get_if<uint16_t>(&filter.event))
        text = std::string(commands::CodeName(*code)) + " (" + std::to_string(*code) + ")";
    else
        text = std::get<std::string>(filter.event);
    if (filter.objId)
        text += " for id " + std::to_string(*filter.objId);
    for (const auto& field : filter.fields)
        text += " with " + field.key + (field.prefix ? " starting with \"" : " = \"") + field.value + "\"";
    return text;
}

} // namespace

// Only notes the start time, the zero point of every "t" in the output; channel, windows and
// process come with Run.
StandInSession::StandInSession(StandInOptions options, std::ostream& events)
    : m_options(std::move(options))
    , m_out(events)
    , m_start(Clock::now())
{
}

StandInSession::~StandInSession() = default;

int StandInSession::Run()
{
    std::string error;
    if (!StartUp(error)) {
        std::cerr << "mainclient: " << error << "\n";
        return kExitUsage;
    }
    int input = STDIN_FILENO;
    std::string baseDir = ".";
    if (!m_options.sessionFile.empty() && m_options.sessionFile != "-") {
        input = open(m_options.sessionFile.c_str(), O_RDONLY | O_CLOEXEC);
        if (input < 0) {
            std::cerr << "mainclient: cannot open the session file " << m_options.sessionFile << "\n";
            // StartUp has already launched the web process, so it must be ended here too. Any
            // error from that is dropped, because the exit status is a usage error in either case.
            EndWebProcess(error);
            return kExitUsage;
        }
        // Files named by html @FILE are looked up from this folder. "tests/a.txt" gives "tests"; a
        // bare "a.txt" has an empty parent, which becomes ".".
        baseDir = std::filesystem::path(m_options.sessionFile).parent_path().string();
        if (baseDir.empty())
            baseDir = ".";
    }
    LineReader reader(input);
    // Prompting and carrying on after errors need standard input to be a terminal. A session piped
    // in runs like a file and stops at its first error.
    int status = RunSession(reader, input == STDIN_FILENO && isatty(input), baseDir);
    if (input != STDIN_FILENO)
        close(input);
    if (!EndWebProcess(error)) {
        std::cerr << "mainclient: " << error << "\n";
        // The larger status wins: with the values given in the help text, 0 becomes 1, while a
        // session error stays 2.
        status = std::max(status, kExitCommandFailed);
    }
    return status;
}

// The order matters. The channel comes first because its port appears in the window title, the
// READY line and the launch arguments; the windows come before the encoder, which is given their
// handles; the launch is last, when all that the web process will be told about exists.
bool StandInSession::StartUp(std::string& error)
{
    m_channel = std::make_unique<MainClientChannel>();
    if (!m_channel->Open(m_options.port == 0 ? MainClientChannel::kFirstFreeInRange : m_options.port)) {
        error = m_options.port == 0 ? "no free channel port in 10070..10119 on 127.0.0.1"
                                    : "cannot bind the channel port " + std::to_string(m_options.port);
        return false;
    }
    m_windows = StandInWindows::Create(m_options.layout,
        "main-client stand-in (pid " + std::to_string(getpid()) + ", port "
            + std::to_string(m_channel->Port()) + ")",
        error);
    if (!m_windows)
        return false;
    m_arrivals = std::make_unique<ArrivalForwarder>(*m_channel);
    if (!m_options.serveDir.empty()) {
        m_server = std::make_unique<StaticFileServer>();
        if (!m_server->Start(m_options.serveDir, error))
            return false;
    }
    StandInHandles handles;
    handles.topLevel = static_cast<commands::WireHandle>(m_windows->TopLevel());
    handles.hostArea = static_cast<commands::WireHandle>(m_windows->HostArea());
    handles.parking = static_cast<commands::WireHandle>(m_windows->Parking());
    handles.dragWindow = static_cast<commands::WireHandle>(
        m_options.dragTarget == DragTarget::TopLevel ? m_windows->TopLevel() : m_windows->DragWindow());
    // The encoder is given the size of the host area, not its position: the default 8,40,1016,712
    // gives 1008 by 672.
    handles.hostWidth = m_options.layout.hostArea.right - m_options.layout.hostArea.left;
    handles.hostHeight = m_options.layout.hostArea.bottom - m_options.layout.hostArea.top;
    m_encoder = std::make_unique<CommandEncoder>(AnsiEncoder(), handles);

    EventJson ready = { { "event", "READY" }, { "pid", getpid() }, { "port", m_channel->Port() },
        { "top_level", handles.topLevel }, { "host_area", handles.hostArea }, { "parking", handles.parking },
        { "drag_window", m_windows->DragWindow() } };
    if (m_server)
        ready["server"] = m_server->Origin();
    // Reported before the launch, so READY precedes LAUNCHED, and a reader knows the port and
    // window handles even when the web process is started by hand.
    Report(ready, Clock::now());
    return Launch(error);
}

// Builds the arguments in either mode. With --no-launch it only prints the command line and leaves
// m_webProcess null, which is why the other methods test that pointer before using it.
bool StandInSession::Launch(std::string& error)
{
    LaunchIdentity identity;
    identity.processId = static_cast<uint32_t>(getpid());
    identity.threadId = static_cast<uint32_t>(gettid());
    identity.port = static_cast<uint16_t>(m_channel->Port());
    identity.serverTime = m_options.serverTime.value_or(static_cast<uint32_t>(std::time(nullptr)));
    auto args = WebProcessLauncher::BuildArguments(identity, m_options.passThrough);
    std::string program = m_options.homepage.empty() ? DefaultHomepage() : m_options.homepage;
    if (!m_options.launch) {
        std::cerr << "mainclient: start the web process with:\n  " << program;
        for (const auto& arg : args)
            std::cerr << " " << arg;
        std::cerr << "\n";
        return true;
    }
    m_webProcess = std::make_unique<WebProcessLauncher>();
    if (!m_webProcess->Start(program, args, error))
        return false;
    // Only the process we started may talk to us on the channel.
    m_channel->SetPeerProcessId(m_webProcess->Pid());
    Report(
        { { "event", "LAUNCHED" }, { "pid", m_webProcess->Pid() }, { "program", program }, { "args", args } },
        Clock::now());
    return true;
}

// Handles one line at a time until the input ends. A script stops at its first bad line or failed
// command. An interactive session goes on: a failed command is remembered in the returned status,
// while a line that does not parse is only reported.
int StandInSession::RunSession(LineReader& input, bool interactive, const std::string& baseDir)
{
    int lineNumber = 0;
    int status = kExitOk;
    for (;;) {
        if (interactive)
            std::cerr << "mainclient> " << std::flush;
        std::optional<std::string> line;
        m_eventsSincePrompt = false;
        // Lines already buffered are used up before any waiting. While there is none, the pump
        // keeps events flowing, so they are printed even when nobody types.
        while (!(line = input.TakeLine()) && !input.AtEnd()) {
            auto eventsShown = [&] { return interactive && m_eventsSincePrompt; };
            PumpUntil(std::nullopt, eventsShown, input.Fd());
            if (eventsShown()) {
                // Events came while the prompt waited: show it again below them.
                std::cerr << "mainclient> " << std::flush;
                m_eventsSincePrompt = false;
                // Input that became ready in the same round is not lost: it stays unread, and the
                // next poll reports it again.
                continue;
            }
            // Without a deadline and with no events to show, the pump returns only when poll has
            // flagged the input, so there is data or an end of input to read here.
            input.Fill();
        }
        if (!line)
            return status;
        // Blank and comment lines count too, so the number in a message is the line's place in the
        // file.
        ++lineNumber;
        auto where = [&] {
            std::string name = m_options.sessionFile.empty() ? "stdin" : m_options.sessionFile;
            return interactive ? std::string("mainclient: ")
                               : "mainclient: " + name + ":" + std::to_string(lineNumber) + ": ";
        };
        ParsedLine parsed = ParseSessionLine(*line);
        if (!parsed.error.empty()) {
            std::cerr << where() << parsed.error << "\n";
            if (!interactive)
                return kExitUsage;
            continue;
        }
        if (!parsed.command)
            continue;
        std::string error;
        if (!Execute(std::move(*parsed.command), baseDir, error)) {
            std::cerr << where() << error << "\n";
            if (!interactive)
                return kExitCommandFailed;
            status = kExitCommandFailed;
        }
        // Prints what has arrived during the command before the next line is taken or the prompt
        // is shown.
        HandleReady();
    }
}

bool StandInSession::Execute(SessionCommand cmd, const std::string& baseDir, std::string& error)
{
    if (CommandEncoder::IsProtocolCommand(cmd.verb))
        return SendCommand(cmd, baseDir, error);
    switch (cmd.verb) {
    case SessionVerb::Quit:
        if (m_channel->SendQuit() < 0) {
            error = "quit: the web process has not connected";
            return false;
        }
        return true;
    case SessionVerb::Wait:
        return Wait(cmd, error);
    case SessionVerb::Clear:
        // Events that have already arrived must enter the log before it is marked; otherwise they
        // would be logged after the clear and satisfy a later wait. The entries stay in the log
        // and are only marked as used.
        HandleReady();
        for (auto& logged : m_events)
            logged.waitedFor = true;
        return true;
    case SessionVerb::Sleep:
        // The condition is never true, so only the deadline ends the sleep; events are still
        // collected and printed meanwhile.
        PumpUntil(Clock::now() + std::chrono::milliseconds(cmd.timeoutMs), [] { return false; });
        return true;
    case SessionVerb::Screenshot: {
        if (!m_windows->TopLevelAlive()) {
            error = "screenshot: the top-level window has been destroyed";
            return false;
        }
        auto image = WindowScreenshot::Capture(m_windows->GetDisplay(), m_windows->TopLevel(), error);
        if (!image || !WindowScreenshot::WritePng(*image, cmd.text, error)) {
            error = "screenshot: " + error;
            return false;
        }
        return true;
    }
    case SessionVerb::ExpectExit:
        return ExpectExit(cmd, error);
    case SessionVerb::Kill:
        if (!m_webProcess || !m_webProcess->Signal(cmd.number)) {
            error = "kill: the web process is not running";
            return false;
        }
        return true;
    case SessionVerb::Area:
        // The rectangle is used without a test, so an Area command must carry one; the session
        // grammar makes RECT mandatory here.
        return m_windows->CreateArea(cmd.text, *cmd.rect, error);
    case SessionVerb::Destroy:
        if (cmd.text.empty() || cmd.text == "top") {
            m_windows->DestroyTopLevel();
            return true;
        }
        if (!m_windows->DestroyArea(cmd.text)) {
            error = "destroy: there is no area named " + cmd.text;
            return false;
        }
        return true;
    default:
        error = "not a command the stand-in runs";
        return false;
    }
}

// Completes the command with what only the session knows (file contents, server origin, parent
// window), then encodes, compresses and sends it. It does not wait for any reaction; that takes a
// separate wait line.
bool StandInSession::SendCommand(SessionCommand& cmd, const std::string& baseDir, std::string& error)
{
    if (cmd.verb == SessionVerb::Html && cmd.text.starts_with("@")) {
        std::filesystem::path file = cmd.text.substr(1);
        if (file.is_relative())
            file = std::filesystem::path(baseDir) / file;
        // Relies on error being empty on entry, which holds because RunSession uses a new string
        // for each line. The text itself cannot be the test, as an empty file is allowed.
        cmd.text = ReadWholeFile(file.string(), error);
        if (!error.empty())
            return false;
    }
    if ((cmd.verb == SessionVerb::Create || cmd.verb == SessionVerb::Load) && cmd.text.starts_with("/")) {
        if (!m_server) {
            error = "a URL starting with / needs --serve=DIR";
            return false;
        }
        cmd.text = m_server->Origin() + cmd.text;
    }
    // Stays empty unless create names an area, which leaves the encoder to use the host area.
    std::optional<commands::WireHandle> parent;
    if (cmd.verb == SessionVerb::Create && !cmd.parent.empty()) {
        Window window = m_windows->Lookup(cmd.parent);
        auto size = m_windows->SizeOf(window);
        if (!size) {
            error = "create: there is no window named " + cmd.parent + " (make one with area)";
            return false;
        }
        parent = static_cast<commands::WireHandle>(window);
        // Without a RECT the browser fills its parent: an area of 300 by 200 gives 0,0,300,200.
        if (!cmd.rect)
            cmd.rect = commands::WireRect { 0, 0, size->first, size->second };
    }
    EncodedCommand encoded = m_encoder->Encode(cmd, parent);
    if (!encoded.error.empty()) {
        error = encoded.error;
        return false;
    }
    if (!encoded.warning.empty())
        std::cerr << "mainclient: warning: " << encoded.warning << "\n";
    std::vector<uint8_t> payload = CompressRecord(encoded.record);
    // The limit applies to the compressed size, as a command has to fit into one packet; a longer
    // page may pass if it compresses well. An empty result is refused as well.
    if (payload.empty() || payload.size() > kMaxPacketPayload) {
        error = "the command compresses to " + std::to_string(payload.size())
            + " bytes, more than one packet (" + std::to_string(kMaxPacketPayload) + ")";
        return false;
    }
    if (m_channel->SendData(payload) < 0) {
        error = "cannot send: the web process has not connected (wait CMD_CLIENT_CONNECTED first)";
        return false;
    }
    return true;
}

// Looks through the whole log, so an event that came before this line counts. Each event satisfies
// one wait: two equal waits in a row need two such events.
bool StandInSession::Wait(const SessionCommand& cmd, std::string& error)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(cmd.timeoutMs);
    std::optional<size_t> found;
    // Once the web process has ended nothing more can come, after the last
    // packets still on their way.
    auto ended = [&] { return m_exitSeenAt && Clock::now() - *m_exitSeenAt > kLastPacketsGrace; };
    // A match is tested before the end of the process, so an event found in the same round still
    // wins. If the process ended at 1000 ms, the wait gives up shortly after 1200 ms instead of
    // using up its full timeout.
    PumpUntil(deadline, [&] { return (found = FindNotWaitedFor(cmd.filter)).has_value() || ended(); });
    if (!found) {
        error = "wait: no " + FilterText(cmd.filter)
            + (ended() ? " before the web process ended"
                       : " within " + std::to_string(cmd.timeoutMs) + " ms");
        return false;
    }
    // An index is kept rather than a pointer because the log grows while the pump runs.
    m_events[*found].waitedFor = true;
    return true;
}

bool StandInSession::ExpectExit(const SessionCommand& cmd, std::string& error)
{
    if (!m_webProcess) {
        error = "expect-exit: no web process was launched";
        return false;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(cmd.timeoutMs);
    // If the process has already ended, its result is there at once and this returns in the first
    // round.
    PumpUntil(deadline, [&] { return m_webProcess->Exit().has_value(); });
    const auto& exit = m_webProcess->Exit();
    if (!exit) {
        error
            = "expect-exit: the web process is still running after " + std::to_string(cmd.timeoutMs) + " ms";
        return false;
    }
    // A process ended by a signal has no exit code of its own, so this fails whatever code was
    // expected.
    if (exit->signal != 0) {
        error = "expect-exit: the web process was ended by signal " + std::to_string(exit->signal)
            + ", expected exit code " + std::to_string(cmd.number);
        return false;
    }
    // Only the low eight bits of an exit code reach the parent: an expected -1 is compared as 255,
    // and 256 as 0.
    if (exit->code != (cmd.number & 0xFF)) {
        error = "expect-exit: the web process exited with " + std::to_string(exit->code) + ", expected "
            + std::to_string(cmd.number);
        return false;
    }
    return true;
}

// Ends the process in steps: a quit packet, or SIGTERM when it cannot be sent, then the time given
// by --end-timeout, then SIGKILL. Returns true when nothing was running or the process ended in
// time, whatever its exit code; having to kill it counts as a failure.
bool StandInSession::EndWebProcess(std::string& error)
{
    if (!m_webProcess || !m_webProcess->Running())
        return true;
    // A main client that leaves tells the web process to quit.
    if (m_channel->SendQuit() < 0)
        m_webProcess->Signal(SIGTERM);
    auto deadline = Clock::now() + std::chrono::milliseconds(m_options.endTimeoutMs);
    if (PumpUntil(deadline, [&] { return m_webProcess->Exit().has_value(); }))
        return true;
    m_webProcess->Signal(SIGKILL);
    // Gives the killed process up to five seconds to be noticed, so that its PROCESS_EXIT line is
    // still printed.
    PumpUntil(Clock::now() + std::chrono::seconds(5), [&] { return m_webProcess->Exit().has_value(); });
    error = "the web process was still running " + std::to_string(m_options.endTimeoutMs)
        + " ms after the end of the session; killed it";
    return false;
}

// Returns true when done() holds or inputFd has something to read, and false only when the
// deadline has passed. Events are collected and done() is tested before the deadline, so even a
// timeout of 0 ms sees what has already arrived. A caller that passes inputFd must find out itself
// which of the two reasons applied.
bool StandInSession::PumpUntil(
    std::optional<Clock::time_point> deadline, const std::function<bool()>& done, int inputFd)
{
    for (;;) {
        HandleReady();
        if (done())
            return true;
        auto now = Clock::now();
        if (deadline && now >= *deadline)
            return false;
        int waitMs = kLongestSleepMs;
        if (deadline) {
            // Rounded up, because 0.4 ms cut down to 0 would make poll return at once and the loop
            // spin until the deadline. With 2500 ms left, the wait is still only 100 ms.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
            waitMs = static_cast<int>(std::min<long long>(left, waitMs));
        }
        // poll ignores entries with a negative descriptor, so a process that was not launched or
        // an absent input needs no separate case.
        pollfd fds[4] = { { m_windows->ConnectionFd(), POLLIN, 0 }, { m_arrivals->ReadyFd(), POLLIN, 0 },
            { m_webProcess ? m_webProcess->ExitFd() : -1, POLLIN, 0 }, { inputFd, POLLIN, 0 } };
        // Only the input ends the pump here. The other descriptors merely cut the sleep short, and
        // the next round's HandleReady deals with them.
        if (poll(fds, 4, waitMs) > 0 && inputFd >= 0 && fds[3].revents)
            return true;
    }
}

// Collects whatever is ready and returns. The exit is looked at last, so packets already taken are
// logged ahead of PROCESS_EXIT.
void StandInSession::HandleReady()
{
    for (auto& event : m_windows->ProcessEvents())
        Report(std::move(event), Clock::now());
    for (auto& packet : m_arrivals->Take()) {
        auto record = DecompressRecord(packet.payload);
        // A payload that cannot be decompressed is still reported, as "unknown" with a problem
        // text. It has no code, so a wait for an event code cannot match it.
        EventJson event = record ? DecodeEventRecord(*record)
                                 : EventJson { { "event", "unknown" },
                                       { "problem",
                                           "payload of " + std::to_string(packet.payload.size())
                                               + " bytes does not decompress" } };
        // Stamped with the time of arrival, not of printing, so a packet that came in during a
        // long command keeps its true time and may show a smaller "t" than the line before it.
        Report(std::move(event), packet.received);
    }
    if (m_webProcess) {
        if (auto exit = m_webProcess->Poll()) {
            EventJson event = { { "event", kLocalEventProcessExit }, { "pid", m_webProcess->Pid() } };
            if (exit->signal)
                event["signal"] = exit->signal;
            else
                event["code"] = exit->code;
            // The same instant is used for the printed line and for the grace period in Wait.
            m_exitSeenAt = Clock::now();
            Report(std::move(event), *m_exitSeenAt);
        }
    }
}

void StandInSession::Report(EventJson event, Clock::time_point at)
{
    double ms = std::chrono::duration<double, std::milli>(at - m_start).count();
    // Keeps three decimals of a millisecond: 1234.56789 becomes 1234567.89, is rounded to 1234568
    // and divided back to 1234.568.
    EventJson line = { { "event", event["event"] }, { "t", std::round(ms * 1000) / 1000 } };
    for (auto& [key, value] : event.items()) {
        if (key != "event")
            line[key] = value;
    }
    // Text that is not valid UTF-8 gets replacement characters, where the default handler would
    // throw. The flush after each line lets a program reading the output see events as they
    // happen.
    m_out << line.dump(-1, ' ', false, EventJson::error_handler_t::replace) << std::endl;
    m_eventsSincePrompt = true;
    // The printed line itself is logged, so a wait can test any field that appears in the output.
    m_events.push_back({ std::move(line), false });
}

// Searches from the oldest entry, so equal events are used up in the order they were logged.
std::optional<size_t> StandInSession::FindNotWaitedFor(const EventFilter& filter) const
{
    for (size_t i = 0; i < m_events.size(); ++i) {
        if (!m_events[i].waitedFor && Matches(filter, m_events[i].event))
            return i;
    }
    return std::nullopt;
}

} // namespace mainclient
