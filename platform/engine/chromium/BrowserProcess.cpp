#include "platform/engine/chromium/BrowserProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

BrowserProcess::~BrowserProcess()
{
    Terminate(0);
    CloseReplyPipe();
}

extern char** environ;

namespace {

// The most an unprivileged process may ask for (fs.pipe-max-size's default).
constexpr int kReplyPipeBytes = 1024 * 1024;

// Our environment with the entries of extra put in place of those of the same name.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra)
{
    std::vector<std::string> merged(extra);
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const std::string& e : extra)
            replaced = replaced || e.rfind(name, 0) == 0;
        if (!replaced)
            merged.push_back(text);
    }
    return merged;
}

} // namespace

bool BrowserProcess::Start(const std::string& executable, const std::vector<std::string>& args,
    const std::vector<std::string>& environment, bool quiet, std::string& error)
{
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    // Room for a whole screencast frame message (about 400 kB): Chromium
    // writes it without waiting and the reader wakes once for it, instead
    // of both waking each other up for every 64 KiB. Best effort: a smaller
    // pipe only costs those wake-ups.
    fcntl(fromChild[0], F_SETPIPE_SZ, kReplyPipeBytes);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Made before the fork: the child may only make async-signal-safe calls.
    std::vector<std::string> envText = MergedEnvironment(environment);
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t parent = getpid();

    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        for (int fd : { toChild[0], toChild[1], fromChild[0], fromChild[1] })
            close(fd);
        return false;
    }
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        // Move the pipe ends out of the way of 3 and 4 before placing them.
        int in = fcntl(toChild[0], F_DUPFD, 10);
        int out = fcntl(fromChild[1], F_DUPFD, 10);
        if (in < 0 || out < 0 || dup2(in, 3) < 0 || dup2(out, 4) < 0)
            _exit(127);
        if (quiet) {
            int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
        }
        execve(executable.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // Also from here, so the group exists before anyone signals it.
    setpgid(pid, pid);
    close(toChild[0]);
    close(fromChild[1]);
    m_pid = pid;
    m_exitStatus = -1;
    m_commandFd = toChild[1];
    m_replyFd = fromChild[0];
    return true;
}

void BrowserProcess::Terminate(int graceMs)
{
    if (m_commandFd >= 0) {
        close(m_commandFd);
        m_commandFd = -1;
    }
    if (m_pid > 0) {
        bool exited = false;
        for (int waited = 0; waited <= graceMs; waited += 10) {
            if (waitpid(m_pid, &m_exitStatus, WNOHANG) == m_pid) {
                exited = true;
                break;
            }
            if (graceMs == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The renderers and helpers share the group; end them too.
        kill(-m_pid, SIGKILL);
        if (!exited)
            waitpid(m_pid, &m_exitStatus, 0);
        m_pid = -1;
    }
}

void BrowserProcess::CloseReplyPipe()
{
    if (m_replyFd >= 0) {
        close(m_replyFd);
        m_replyFd = -1;
    }
}

std::string BrowserProcess::ExitDescription() const
{
    if (m_exitStatus < 0)
        return std::string();
    if (WIFSIGNALED(m_exitStatus))
        return "killed by signal " + std::to_string(WTERMSIG(m_exitStatus));
    return "exited with code " + std::to_string(WEXITSTATUS(m_exitStatus));
}
