// The stand-in at work: it sets up the main client's side (windows, channel
// side, optional page server), launches the web process, runs the session
// line by line and prints every event as one JSON line the moment it
// arrives. One event loop waits on the X connection, the channel's arrivals,
// the web process's exit and the session input together, so a `wait` or
// `sleep` never hides an event and a terminal session shows events while
// the prompt waits.
#pragma once

#include "tools/mainclient/CommandEncoder.h"
#include "tools/mainclient/EventDecoder.h"
#include "tools/mainclient/LineReader.h"
#include "tools/mainclient/StandInOptions.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class MainClientChannel;

namespace mainclient {

class ArrivalForwarder;
class StandInWindows;
class StaticFileServer;
class WebProcessLauncher;

// Exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitCommandFailed = 1;
inline constexpr int kExitUsage = 2;

class StandInSession {
public:
    using Clock = std::chrono::steady_clock;

    StandInSession(StandInOptions options, std::ostream& events);
    ~StandInSession();

    // The whole run: start-up, the session, the end. Returns the exit status.
    int Run();

private:
    struct LoggedEvent {
        EventJson event;
        bool waitedFor = false;
    };

    bool StartUp(std::string& error);
    bool Launch(std::string& error);
    int RunSession(LineReader& input, bool interactive, const std::string& baseDir);
    bool Execute(SessionCommand cmd, const std::string& baseDir, std::string& error);
    bool SendCommand(SessionCommand& cmd, const std::string& baseDir, std::string& error);
    bool Wait(const SessionCommand& cmd, std::string& error);
    bool ExpectExit(const SessionCommand& cmd, std::string& error);
    bool EndWebProcess(std::string& error);

    // Handles whatever is ready, then sleeps until `done` holds, `input`
    // becomes readable or `deadline` passes. True unless the deadline passed.
    bool PumpUntil(
        std::optional<Clock::time_point> deadline, const std::function<bool()>& done, int inputFd = -1);
    void HandleReady();
    void Report(EventJson event, Clock::time_point at);
    std::optional<size_t> FindNotWaitedFor(const EventFilter& filter) const;

    StandInOptions m_options;
    std::ostream& m_out;
    Clock::time_point m_start;
    std::unique_ptr<StandInWindows> m_windows;
    std::unique_ptr<MainClientChannel> m_channel;
    std::unique_ptr<ArrivalForwarder> m_arrivals;
    std::unique_ptr<StaticFileServer> m_server;
    std::unique_ptr<WebProcessLauncher> m_webProcess;
    std::unique_ptr<CommandEncoder> m_encoder;
    std::vector<LoggedEvent> m_events;
    std::optional<Clock::time_point> m_exitSeenAt;
    bool m_eventsSincePrompt = false;
};

} // namespace mainclient
