// Engine start-up: the fixed engine settings, the application object and
// CefInitialize. The process shell calls StartBrowserEngine once on the main
// thread, right after the command line was accepted, and CefShutdown once at
// the end.
#pragma once

#include "platform/engine/CefApp.h"

#include <string_view>

inline constexpr char SUBPROCESS_FILE_NAME[] = "VanduHomepage.exe";
inline constexpr int REMOTE_DEBUGGING_PORT = 2009;

// The settings for a program at strExecutablePath: the engine sandbox off,
// the engine's own UI thread, no engine log, the developer-tools port 2009
// (opened only for internal staff: it takes commands from every local process
// without authentication), and the sub-process executable beside the program
// when that file exists.
CefSettings BuildBrowserEngineSettings(std::u16string_view strExecutablePath, bool bInternalStaff);

// args: the process's main() arguments. The result of CefInitialize is not
// examined: when the engine does not come up, browsers never appear.
void StartBrowserEngine(const CefMainArgs& args);
