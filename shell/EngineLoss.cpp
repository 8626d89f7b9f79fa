/*
 * Turns the engine's lost notice into an end of the main loop: Watch hooks OnLost in, OnLost sets
 * a flag and posts the quit, and ExitCode lets that flag override the loop's own result.
 */
#include "shell/EngineLoss.h"

#include "commands/BrowserManager.h"
#include "platform/engine/CefApp.h"
#include "platform/window/WinApi.h"

#include <atomic>

#include <glog/logging.h>

namespace {

std::atomic<bool> g_bEngineLost { false };

} // namespace

void CEngineLoss::Watch(DWORD dwMainThread)
{
    CefSetEngineLostHandler(
        [dwMainThread](const std::string& strReason) { OnLost(dwMainThread, strReason); });
}

void CEngineLoss::OnLost(DWORD dwMainThread, const std::string& strReason)
{
    LOG(INFO) << "browser engine lost, the web process ends with exit code " << kExitCode << ": " << strReason;
    CBrowserManager::GetInstance().StopEvents();
    // Set before the quit is posted, so the main thread finds it once the loop ends.
    g_bEngineLost = true;
    PostThreadMessageW(dwMainThread, WM_QUIT, static_cast<WPARAM>(kExitCode), 0);
}

bool CEngineLoss::Happened()
{
    return g_bEngineLost;
}

int CEngineLoss::ExitCode(int nExitCode)
{
    return g_bEngineLost ? kExitCode : nExitCode;
}
