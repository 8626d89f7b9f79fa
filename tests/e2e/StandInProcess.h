// StandInProcess: one run of the main-client stand-in (build/bin/mainclient)
// driven by a test: session lines go to its standard input as the test
// writes them, its JSON event lines are read back and waited for. The run
// has a data root and a working folder of its own, so the web process it
// starts keeps its logs, config.ini and cmd.exe away from everything else.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

struct StandInSetup {
    std::filesystem::path folder; // data root "root/" and working folder "work/" go inside
    std::filesystem::path homepage; // empty: the zumbrahomepage beside mainclient
    std::vector<std::string> arguments; // more mainclient options and pass-through switches
    std::vector<std::string> environment; // NAME=value, on top of the test's own
    std::string statisticsHost = "0.0.0.0"; // ZUMBRA_STATISTICS_HOST: no telemetry by default
};

// Which event a wait is for: the "event" name (a CMD_CLIENT_ name or a
// stand-in event such as LAUNCHED), the object id when given, and fields that
// must be equal.
struct EventMatch {
    std::string name;
    std::optional<uint32_t> id = std::nullopt;
    nlohmann::json fields = nlohmann::json::object();

    bool Matches(const nlohmann::json& event) const;
    std::string Describe() const;
};

class StandInProcess {
public:
    explicit StandInProcess(StandInSetup setup);
    ~StandInProcess(); // kills what is still running
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;

    // Starts mainclient; false with the reason in Problems() when it cannot.
    bool Start();

    // One session line (see `mainclient --help`).
    bool Send(const std::string& line);
    // Ends the session: the stand-in quits the web process and exits.
    void CloseInput();

    // The first event not yet waited for that matches, within `ms`.
    std::optional<nlohmann::json> Wait(const EventMatch& match, int ms);
    // Reads what arrives for `ms` without waiting for anything.
    void Pump(int ms);
    // Whether an event that matches arrived so far (waited for or not).
    bool Seen(const EventMatch& match) const;

    // The stand-in's exit status once it has exited within `ms`.
    std::optional<int> WaitExit(int ms);
    void Signal(int signal) const;

    pid_t Pid() const { return m_pid; }
    pid_t WebProcessPid() const; // from LAUNCHED; 0 before
    const nlohmann::json& Ready() const { return m_ready; } // the READY event (window handles, server)
    const std::filesystem::path& DataRoot() const { return m_dataRoot; }
    const std::filesystem::path& WorkFolder() const { return m_work; }
    // The stand-in's standard error (which also carries the web process's
    // output) and the events so far, for failure messages.
    std::string Problems() const;

private:
    bool ReadSome(int ms);
    void TakeLines();

    StandInSetup m_setup;
    std::filesystem::path m_dataRoot;
    std::filesystem::path m_work;
    std::filesystem::path m_errors;
    pid_t m_pid = 0;
    int m_input = -1;
    int m_output = -1;
    std::string m_pending;
    std::vector<nlohmann::json> m_events;
    std::vector<bool> m_waitedFor;
    nlohmann::json m_ready;
    std::optional<int> m_status;
    std::string m_startProblem;
};

} // namespace e2e
