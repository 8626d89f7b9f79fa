/*
 * Reads the shell's output to its end, then lets the exit status from pclose decide between
 * returning and another try 50 ms later.
 */
#include "tests/support/ShellCommand.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

std::string RunCommand(const std::string& command)
{
    std::string out;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Drops a failed try's output, so the caller gets the last try's text alone.
        out.clear();
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return "<popen failed>";
        std::array<char, 4096> buffer;
        size_t got;
        while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            out.append(buffer.data(), got);
        if (pclose(pipe) == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return out;
}
