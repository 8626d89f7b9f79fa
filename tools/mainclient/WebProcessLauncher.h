// Starts the web process as the main client does, with the switches that
// name the main client's process, thread, channel port and the server
// time, followed by any pass-through switches; then watches it: a file
// descriptor that becomes readable when it ends, its exit status, and a
// way to signal it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace mainclient {

struct LaunchIdentity {
    uint32_t processId = 0; // -proc=
    uint32_t threadId = 0; // -thr=
    uint16_t port = 0; // -port=
    uint32_t serverTime = 0; // -time=
};

struct ProcessExit {
    int code = 0; // exit code, when it exited
    int signal = 0; // the signal that ended it, or 0
};

class WebProcessLauncher {
public:
    WebProcessLauncher() = default;
    ~WebProcessLauncher();
    WebProcessLauncher(const WebProcessLauncher&) = delete;
    WebProcessLauncher& operator=(const WebProcessLauncher&) = delete;

    static std::vector<std::string> BuildArguments(
        const LaunchIdentity& identity, const std::vector<std::string>& passThrough);

    // Starts `program` with `arguments` (argument 0 excluded). Its standard
    // output goes to our standard error, keeping our output to events.
    bool Start(const std::string& program, const std::vector<std::string>& arguments, std::string& error);

    bool Running() const { return m_pid > 0 && !m_exit; }
    pid_t Pid() const { return m_pid; }
    // Readable once the process has ended; -1 when not running.
    int ExitFd() const { return m_exitFd; }

    // Collects the exit status when the process has ended (does not block).
    std::optional<ProcessExit> Poll();
    const std::optional<ProcessExit>& Exit() const { return m_exit; }

    bool Signal(int signal) const;

private:
    pid_t m_pid = -1;
    int m_exitFd = -1;
    std::optional<ProcessExit> m_exit;
};

} // namespace mainclient
