// Opens a web address in the desktop's default browser: "xdg-open", found
// on PATH, started with the address as its one argument (no shell sees the
// text) and not waited for. A detached thread reaps it, so no zombie stays.
// Only the standard streams are passed on to it.
#pragma once

#include <string>

// True when the opener started.
bool OpenWithDesktopHandler(const std::string& strUrl);
