/*
 * Does the timing arithmetic and prints the results, with rows on stdout and failures on stderr.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {
const char* g_program = "bench";
}

double MillisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Of 60 values, 0.5 gives index 30, the upper of the two middle ones. The 1e-9 keeps a product
    // such as 0.29 * 100, which lands just under 29, from being cut to 28; fraction 1 is held to
    // the last value.
    const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size()) + 1e-9);
    return values[std::min(index, values.size() - 1)];
}

void Row(const std::string& what, const std::string& value, const std::string& baseline,
    const std::string& ratio, const std::string& goal)
{
    std::printf("| %s | %s | %s | %s | %s |\n", what.c_str(), value.c_str(), baseline.c_str(), ratio.c_str(),
        goal.c_str());
    // Shows each row at once even when stdout is a pipe.
    std::fflush(stdout);
}

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void SetProgramName(const char* name)
{
    g_program = name;
}

void Fail(const std::string& why)
{
    std::fprintf(stderr, "%s: %s\n", g_program, why.c_str());
    std::exit(1);
}

} // namespace bench
