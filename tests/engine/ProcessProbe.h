// What the engine tests look up about processes in /proc: the members of a
// process group, a child of a process, one process's arguments and
// environment.
#pragma once

#include <string>
#include <vector>

// The living (not zombie) pids of process group pgid.
std::vector<int> GroupMembers(int pgid);
// A living child of parent (the newest found), or 0.
int ChildOf(int parent);
// Whether the whole group pgid is gone within timeoutMs.
bool GroupEndsWithin(int pgid, int timeoutMs);
// The value of the first entry of pid's command line (or, environ, of its
// environment) that starts with prefix, without the prefix; empty if none.
std::string EntryOf(int pid, const std::string& prefix, bool environ = false);
