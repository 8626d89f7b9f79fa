/*
 * Runs a command through the shell and gathers its output until end of file; empty if popen fails.
 */
#include "tests/crash/RunCommand.h"

#include <cstdio>

std::string RunCommand(const std::string& strCommand)
{
    std::string output;
    FILE* p = popen((strCommand + " 2>&1").c_str(), "r");
    if (!p)
        return output;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        output.append(buf, n);
    pclose(p);
    return output;
}
