/*
 * Reads /proc afresh on every call and works out from parent and group numbers which processes are
 * still there; nothing is cached between calls. ListProcesses supplies the snapshot that the
 * searches and the reaping filter, and a process may end right after it was listed. The waiting
 * functions poll against a steady clock and look at least once, even with a limit of 0.
 * BecomeSubreaper has to run before a process is orphaned, or that process is out of reach of both
 * the search from getpid() and waitpid.
 */
#include "tests/e2e/ProcessTree.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

// The whole of a small /proc file; empty when the process has gone, which it
// may do at any moment (iostreams would throw then).
std::string ReadProcFile(const std::string& path)
{
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    // End of file and a read error both end the loop, so a process that dies midway leaves the
    // text read so far.
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(fd);
    return text;
}

bool ReadProcess(pid_t pid, ProcessInfo& info)
{
    const std::string folder = "/proc/" + std::to_string(pid);
    const std::string stat = ReadProcFile(folder + "/stat");
    // The command name in parentheses may hold spaces; the fields follow the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    // For "812 (my (x) app) S 640 800" this leaves " S 640 800": state S, parent 640, group 800.
    std::istringstream fields(stat.substr(close + 1));
    info.pid = pid;
    if (!(fields >> info.state >> info.ppid >> info.pgid))
        return false;
    // Arguments are separated by NUL bytes. A zombie's command line is empty, which does not count
    // as a failure.
    std::string text = ReadProcFile(folder + "/cmdline");
    for (char& c : text) {
        if (c == '\0')
            c = ' ';
    }
    info.command = text.substr(0, 160);
    return true;
}

} // namespace

void BecomeSubreaper()
{
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

std::vector<ProcessInfo> ListProcesses()
{
    std::vector<ProcessInfo> processes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names are processes; others, such as "self", would make stoi throw.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        ProcessInfo info;
        if (ReadProcess(std::stoi(name), info))
            processes.push_back(info);
    }
    return processes;
}

std::vector<ProcessInfo> Descendants(pid_t root)
{
    std::multimap<pid_t, ProcessInfo> byParent;
    for (const auto& info : ListProcesses())
        byParent.emplace(info.ppid, info);
    std::vector<ProcessInfo> found;
    std::vector<pid_t> parents = { root };
    // Breadth first, with `parents` as the queue; an index is used because push_back may move the
    // elements. If 10 has children 20 and 21, and 20 has 30, the result is 20, 21, 30, without the
    // root.
    for (size_t i = 0; i < parents.size(); ++i) {
        auto [begin, end] = byParent.equal_range(parents[i]);
        for (auto it = begin; it != end; ++it) {
            // Queued whatever its state, so that children listed below a zombie are still found.
            parents.push_back(it->second.pid);
            if (it->second.state != 'Z' && it->second.state != 'X')
                found.push_back(it->second);
        }
    }
    return found;
}

// Orphans keep their group when their parent changes, so this finds them where a search by parent
// would not.
std::vector<ProcessInfo> GroupMembers(pid_t pgid)
{
    std::vector<ProcessInfo> members;
    for (const auto& info : ListProcesses()) {
        if (info.pgid == pgid && info.state != 'Z' && info.state != 'X')
            members.push_back(info);
    }
    return members;
}

void ReapExitedChildren(pid_t keep)
{
    for (const auto& info : ListProcesses()) {
        // Only direct children can be reaped. Each is waited for by pid, which leaves the status
        // of `keep` to its own waiter; the default 0 matches no process.
        if (info.ppid == getpid() && info.state == 'Z' && info.pid != keep)
            waitpid(info.pid, nullptr, WNOHANG);
    }
}

std::vector<ProcessInfo> WaitUntilNoDescendants(int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        ReapExitedChildren();
        auto left = Descendants(getpid());
        if (left.empty() || std::chrono::steady_clock::now() >= deadline)
            return left;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int WaitChild(pid_t pid, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int status = 0;
        // A child already reaped elsewhere never matches here, so the call then lasts until the
        // deadline and returns -1.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void KillAndReap(const std::vector<ProcessInfo>& processes)
{
    for (const auto& info : processes)
        kill(info.pid, SIGKILL);
    // Waits for all descendants of this process, not just those passed in, and reaps every exited
    // child.
    WaitUntilNoDescendants(2000);
}

std::string Describe(const std::vector<ProcessInfo>& processes)
{
    std::string text;
    for (const auto& info : processes)
        text += "  pid " + std::to_string(info.pid) + " (parent " + std::to_string(info.ppid) + ", group "
            + std::to_string(info.pgid) + "): " + info.command + "\n";
    return text;
}

} // namespace e2e
