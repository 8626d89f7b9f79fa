/*
 * Start forks and runs the program, and learns through a close-on-exec pipe whether the exec
 * worked. Poll then collects the exit status once and keeps it, and Running and Signal go by that
 * stored result. The exit descriptor only wakes a waiting loop; the status itself comes from Poll.
 */
#include "tools/mainclient/WebProcessLauncher.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mainclient {

WebProcessLauncher::~WebProcessLauncher()
{
    // Only the descriptor is released; a process still running is neither signalled nor waited
    // for.
    if (m_exitFd >= 0)
        close(m_exitFd);
}

std::vector<std::string> WebProcessLauncher::BuildArguments(
    const LaunchIdentity& identity, const std::vector<std::string>& passThrough)
{
    std::vector<std::string> args = {
        "-proc=" + std::to_string(identity.processId),
        "-thr=" + std::to_string(identity.threadId),
        "-port=" + std::to_string(identity.port),
        "-time=" + std::to_string(identity.serverTime),
    };
    args.insert(args.end(), passThrough.begin(), passThrough.end());
    return args;
}

bool WebProcessLauncher::Start(
    const std::string& program, const std::vector<std::string>& arguments, std::string& error)
{
    // The child reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Built before the fork, so the child allocates nothing. The pointers borrow from program and
    // arguments.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : arguments)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (pid == 0) {
        close(report[0]);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execv(program.c_str(), argv.data());
        int code = errno;
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied
        // from the parent.
        [[maybe_unused]] ssize_t written = write(report[1], &code, sizeof code);
        _exit(127);
    }
    // With our copy of the write end open, the read below would never see end of file.
    close(report[1]);
    int childErrno = 0;
    ssize_t got;
    do {
        got = read(report[0], &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    // A full int means the exec failed, and the child is reaped here; end of file, got == 0, means
    // it succeeded.
    if (got == sizeof childErrno) {
        waitpid(pid, nullptr, 0);
        error = "cannot start " + program + ": " + std::strerror(childErrno);
        return false;
    }
    m_pid = pid;
    // On failure this is -1, and the exit is then seen only by calling Poll.
    m_exitFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    return true;
}

std::optional<ProcessExit> WebProcessLauncher::Poll()
{
    // Once collected, the pid may be reused, so it is never waited for again and the exit is
    // returned just once.
    if (m_pid <= 0 || m_exit)
        return std::nullopt;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid)
        return std::nullopt;
    ProcessExit exit;
    if (WIFEXITED(status))
        exit.code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        exit.signal = WTERMSIG(status);
    m_exit = exit;
    if (m_exitFd >= 0) {
        close(m_exitFd);
        m_exitFd = -1;
    }
    return exit;
}

bool WebProcessLauncher::Signal(int signal) const
{
    // The Running test matters: m_pid starts at -1, which kill takes as every process we may
    // signal.
    return Running() && kill(m_pid, signal) == 0;
}

} // namespace mainclient
