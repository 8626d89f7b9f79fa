// Processor time of a process and of the processes below it, read from
// /proc, for figures of the form "x % of a core over this span".
#pragma once

#include <map>
#include <sys/types.h>

namespace bench {

// Processor seconds (user + system) used so far by each process.
using CpuTimes = std::map<pid_t, double>;

double ProcessCpuSeconds(pid_t pid);
// The process `root` and every living process below it.
CpuTimes TreeCpuTimes(pid_t root);
// Seconds used between two readings by the processes in both.
double CpuSpent(const CpuTimes& before, const CpuTimes& after);

} // namespace bench
