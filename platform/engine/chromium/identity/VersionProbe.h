// Asks a browser executable for its version line (`--version`), bounded:
// the program runs in a process group of its own with no other descriptors
// than the pipe it answers on and /dev/null, and is killed with its group
// when it has not answered within the bound, so a program that is not a
// browser (or never ends) holds the start-up up for a second at most.
#pragma once

#include <chrono>
#include <string>

namespace VersionProbe {

// Its first line of output, or empty when it gave none in time.
std::string Ask(
    const std::string& executable, std::chrono::milliseconds bound = std::chrono::milliseconds(1000));

} // namespace VersionProbe
