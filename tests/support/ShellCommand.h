// Runs a shell command for a test (xclip, xdotool, readelf, lldb) and hands
// back what it printed on its standard output. A command that fails is tried
// again, up to five times: xclip sometimes cannot connect while the X server
// is busy with other clients.
#pragma once

#include <string>

std::string RunCommand(const std::string& command);
