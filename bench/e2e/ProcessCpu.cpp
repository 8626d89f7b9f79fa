/*
 * Reads running totals of processor time, so a figure for a span needs one TreeCpuTimes before it,
 * one after it, and CpuSpent on the two.
 */
#include "ProcessCpu.h"

#include "tests/e2e/ProcessTree.h"

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace bench {

double ProcessCpuSeconds(pid_t pid)
{
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(statFile, stat) || stat.rfind(')') == std::string::npos)
        return 0;
    // The process name in parentheses may itself hold spaces or parentheses, so counting starts
    // after the last one, at field 3.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        // Fields 14 and 15 are user and system ticks; 250 and 50 at 100 ticks a second give 3 s.
        if (i == 14 || i == 15)
            ticks += std::stol(field);
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

CpuTimes TreeCpuTimes(pid_t root)
{
    CpuTimes times { { root, ProcessCpuSeconds(root) } };
    for (const e2e::ProcessInfo& process : e2e::Descendants(root))
        times[process.pid] = ProcessCpuSeconds(process.pid);
    return times;
}

double CpuSpent(const CpuTimes& before, const CpuTimes& after)
{
    double spent = 0;
    for (const auto& [pid, seconds] : after) {
        auto it = before.find(pid);
        // An unreadable process counts as 0, so a total that fell is left out rather than
        // subtracted.
        if (it != before.end() && seconds >= it->second)
            spent += seconds - it->second;
    }
    return spent;
}

} // namespace bench
