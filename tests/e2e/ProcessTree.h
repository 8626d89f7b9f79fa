// ProcessTree: what a test leaves running. The test program makes itself a
// subreaper, so processes orphaned by a dead stand-in or web process (the
// browser engine's among them) come back to it instead of to init, and
// Descendants() finds every one of them.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

struct ProcessInfo {
    pid_t pid = 0;
    pid_t ppid = 0;
    pid_t pgid = 0;
    char state = '?';
    std::string command;
};

void BecomeSubreaper();

std::vector<ProcessInfo> ListProcesses();

// Living (not zombie) processes below `root`, nearest first.
std::vector<ProcessInfo> Descendants(pid_t root);

// Living processes of a process group.
std::vector<ProcessInfo> GroupMembers(pid_t pgid);

// Reaps every exited child of this process except `keep`.
void ReapExitedChildren(pid_t keep = 0);

// Waits up to `ms` until this process has no living descendant; returns those
// still alive then.
std::vector<ProcessInfo> WaitUntilNoDescendants(int ms);

// Waits up to `ms` for a child to exit; its wait status, or -1.
int WaitChild(pid_t pid, int ms);

void KillAndReap(const std::vector<ProcessInfo>& processes);

std::string Describe(const std::vector<ProcessInfo>& processes);

} // namespace e2e
