// Small pieces the whole-system timing programs share: clocks, medians and
// percentiles, Markdown table rows, failing with a reason.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

double MillisSince(Clock::time_point start);
// The value below which `fraction` (0..1) of the values lie; 0 for none.
double Percentile(std::vector<double> values, double fraction);
inline double Median(std::vector<double> values)
{
    return Percentile(std::move(values), 0.5);
}
void Row(const std::string& what, const std::string& value, const std::string& baseline,
    const std::string& ratio, const std::string& goal);
std::string Format(const char* format, double value);
// Prints the reason with the program's name and exits with 1.
[[noreturn]] void Fail(const std::string& why);
// The name Fail prints (the program's).
void SetProgramName(const char* name);

} // namespace bench
