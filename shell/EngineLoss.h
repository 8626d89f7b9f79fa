// What the web process does when its browser engine is lost for good (the
// engine layer restarted it as often as it may and it died again): it logs
// why, sends the main client nothing more, and ends its main loop with exit
// code kExitCode, so that the main client can start a new web process. The
// exit code stays kExitCode even when a finish command ends the loop first.
#pragma once

#include "platform/window/WinTypes.h"

#include <string>

class CEngineLoss {
public:
    static constexpr int kExitCode = 3;

    // Installs the engine's lost handler; the quit message goes to dwMainThread.
    static void Watch(DWORD dwMainThread);
    // The handler's work; public for the tests.
    static void OnLost(DWORD dwMainThread, const std::string& strReason);
    static bool Happened();
    // The process's exit code: kExitCode once the engine was lost, else nExitCode.
    static int ExitCode(int nExitCode);
};
