/*
 * Answers questions about processes by reading /proc afresh on each call, with nothing kept in
 * between. The group and child lookups walk the numeric entries through one visitor template,
 * while EntryOf reads a single process's file. A process that ends during the walk is passed over
 * once its stat cannot be read.
 */
#include "ProcessProbe.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <thread>

namespace {

struct Stat {
    char state = 0;
    int ppid = 0;
    int pgrp = 0;
};

// Calls visit(pid, stat) for each process.
template<class Visit> void EachProcess(Visit visit)
{
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        int pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The command name may itself hold spaces and brackets, so the last ')' ends it: in "7 (a)
        // b) S 1 7" the state is S, the parent 1 and the group 7.
        size_t close = line.rfind(')');
        Stat s;
        // After "pid (comm)": state, ppid, pgrp.
        if (close != std::string::npos
            && std::sscanf(line.c_str() + close + 1, " %c %d %d", &s.state, &s.ppid, &s.pgrp) == 3)
            visit(pid, s);
    }
    if (proc)
        closedir(proc);
}

} // namespace

std::vector<int> GroupMembers(int pgid)
{
    std::vector<int> members;
    EachProcess([&](int pid, const Stat& s) {
        if (s.pgrp == pgid && s.state != 'Z')
            members.push_back(pid);
    });
    return members;
}

int ChildOf(int parent)
{
    int found = 0;
    EachProcess([&](int pid, const Stat& s) {
        if (s.ppid == parent && s.state != 'Z')
            found = pid;
    });
    return found;
}

bool GroupEndsWithin(int pgid, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (GroupMembers(pgid).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return GroupMembers(pgid).empty();
}

std::string EntryOf(int pid, const std::string& prefix, bool environ)
{
    std::ifstream file("/proc/" + std::to_string(pid) + (environ ? "/environ" : "/cmdline"));
    std::string entry;
    // Entries end in NUL bytes rather than newlines; for the prefix "HOME=" the entry "HOME=/root"
    // gives "/root".
    while (std::getline(file, entry, '\0'))
        if (entry.rfind(prefix, 0) == 0)
            return entry.substr(prefix.size());
    return std::string();
}
