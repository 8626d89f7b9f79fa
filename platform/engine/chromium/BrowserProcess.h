// The Chromium child process: started with the DevTools pipe on its fds 3
// (commands in) and 4 (replies and events out), in a process group of its
// own so that the whole tree can be ended together, and bound to die with
// the thread that started it (PR_SET_PDEATHSIG), so nothing outlives us.
// It is reaped by Terminate, which keeps how it ended for the log.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class BrowserProcess {
public:
    BrowserProcess() = default;
    ~BrowserProcess();
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    // Starts executable with args (argv[1...]) and, on top of our own
    // environment, the NAME=value entries of environment. False with a
    // reason in error when the pipes or the process could not be made; an
    // executable that cannot run shows as the pipe closing at once.
    bool Start(const std::string& executable, const std::vector<std::string>& args,
        const std::vector<std::string>& environment, bool quiet, std::string& error);
    int CommandFd() const { return m_commandFd; }
    int ReplyFd() const { return m_replyFd; }
    pid_t Pid() const { return m_pid; }
    // Closes the command pipe, waits up to graceMs for the browser to exit
    // by itself, then kills the whole process group and reaps the browser.
    // The reply pipe stays open for its reader to see the end.
    void Terminate(int graceMs);
    void CloseReplyPipe();
    // How the last process ended ("exited with code 0", "killed by signal
    // 9"); empty before one was reaped.
    std::string ExitDescription() const;

private:
    pid_t m_pid = -1;
    int m_commandFd = -1;
    int m_replyFd = -1;
    int m_exitStatus = -1; // the wait status of the last process reaped
};
