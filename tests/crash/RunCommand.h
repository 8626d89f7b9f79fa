#pragma once

// Runs a shell command for the crash tests (readelf, lldb over a dump) and hands back what it printed,
// its errors included, so a failed expectation shows why the tool said nothing useful.

#include <string>

std::string RunCommand(const std::string& strCommand);
