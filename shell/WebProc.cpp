#include "shell/WebProc.h"

#include "CefViewBrowserApp/StartBrowserEngine.h"
#include "channel/IVDPC.h"
#include "channel/ProcProxyManager.h"
#include "commands/BrowserManager.h"
#include "commands/MainClientEndpoint.h"
#include "commands/MainQueue.h"
#include "commands/ProcCallBack.h"
#include "common/Log.h"
#include "common/PathUtil.h"
#include "common/Tick.h"
#include "platform/crash/CrashHandler.h"
#include "platform/window/WinApi.h"
#include "shell/CommandLine.h"
#include "shell/EngineLoss.h"
#include "shell/LocalTimeZone.h"
#include "shell/MainLoop.h"
#include "shell/ProcessSettings.h"
#include "shell/Telemetry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <glog/logging.h>

namespace {

// Created by ConnectMainClient, deleted by UnInitData.
MainQueue* g_pMainQueue = nullptr;
bool g_bUnInitDataDone = false;

// The process's one crash handler; empty when the run has no log folder.
std::unique_ptr<CrashHandler> g_pCrashHandler;

// Debugger output: a trace framed by line feeds, beside the log.
void DebugTrace(const char* text)
{
    std::fprintf(stderr, "\n%s\n", text);
}

} // namespace

void SetComSpec()
{
    const std::u16string folder = ParentPath(GetModuleFileName());
    setenv("ComSpec", ToFsPath(folder + u"/cmd.exe").c_str(), 1);
    const int fd = open("cmd.exe", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
}

int WebProcMain(int argc, char** argv)
{
    SetProcessArguments(argc, argv);
    dwStartTick = GetTickCount();
    // Before any thread and any log line: every line converts the time.
    PinLocalTimeZone();
    InitTelemetryLock();
    // Windows Sockets needs a start-up call; the Linux socket layer does not.
    TelemetryReport(TELEMETRY_EVENT_START, 0, TELEMETRY_CODE, 0);
    SetComSpec();

    // The log set-up runs before the command line is parsed; the two switches
    // that change it are taken from the arguments first.
    ProcessSettings& settings = GetProcessSettings();
    ScanLogSwitches(ProcessArguments(), settings);
    CLog::GetInstance().Init(settings.bInternalStaff != 0, settings.bIntranet != 0);
    LOG(INFO) << "**************** start ****************";
    if (!ParseCommandLine())
        return -1;

    // The engine comes up before the channel, so no command can ask for a
    // browser before it exists. A browser that cannot start leaves the
    // process running without browsers; one that is lost for good later
    // ends the process.
    CEngineLoss::Watch(GetCurrentThreadId());
    StartBrowserEngine(CefMainArgs(argc, argv));
    dwUiThreadId = GetCurrentThreadId();
    LogFileVersion();
    // Dumps go into this run's log folder, where the next run looks for them.
    g_pCrashHandler = CrashHandler::CreateForFolder(ToFsPath(CLog::GetInstance().GetLogDir(false)));
    LOG(INFO) << "crash create.";
    ConnectMainClient();

    const int nExitCode = CEngineLoss::ExitCode(CMainLoop(g_pMainQueue, CBrowserManager::GetInstance()).Run());

    AttachThreadInput(GetCurrentThreadId(), settings.dwMainThreadId, FALSE);
    UnInitData();
    // Crashes from here on (engine shutdown, process exit) leave no dump.
    g_pCrashHandler.reset();
    DeleteTelemetry();
    // After every window is gone.
    CefShutdown();
    LOG(INFO) << "**************** end ****************";
    return nExitCode;
}

void LogFileVersion()
{
    char version[64];
    std::snprintf(version, sizeof version, "%d.%d.%d.%d", ZUMBRA_VERSION_MAJOR, ZUMBRA_VERSION_MINOR,
        ZUMBRA_VERSION_PATCH, ZUMBRA_VERSION_TWEAK);
    LOG(INFO) << "filever=" << version;
}

void ConnectMainClient()
{
    const ProcessSettings& settings = GetProcessSettings();
    // A record landing in the empty queue wakes the main loop's wait.
    const DWORD dwMainThread = dwUiThreadId;
    g_pMainQueue = new MainQueue([dwMainThread] { PostThreadMessageW(dwMainThread, WM_NULL, 0, 0); });
    CProcCallBack::GetInstance().SetQueue(g_pMainQueue);

    vanduProcClient::IVDPC* pEndpoint = getInstance();
    // Set before Init: the connected event leaves through it as soon as the
    // main client answers.
    CMainClientEndpoint::Set(pEndpoint);
    if (pEndpoint) {
        static const int32_t kUserWords[4] = { 9001, 0, 0, 0 };
        pEndpoint->SetUserData(kUserWords);
        // Only the main client named on the command line may talk to us.
        static_cast<CProcProxyManager*>(pEndpoint)->SetPeerProcessId(
            static_cast<pid_t>(settings.dwMainProcessId));
        pEndpoint->Init(settings.wChannelPort, "127.0.0.1", static_cast<uint32_t>(getpid()), 0,
            &CProcCallBack::GetInstance(), 0);
    }
    AttachThreadInput(GetCurrentThreadId(), settings.dwMainThreadId, TRUE);
}

void UnInitData()
{
    if (g_bUnInitDataDone) {
        DebugTrace("[CWebProcApp] UnInitData return");
        return;
    }
    DebugTrace("[CWebProcApp] UnInitData Done");
    // Stops the channel's threads: no record or quit notice arrives after it.
    CMainClientEndpoint::Release();
    CProcCallBack::GetInstance().SetQueue(nullptr);
    delete g_pMainQueue;
    g_pMainQueue = nullptr;
    CBrowserManager::GetInstance().Shutdown();
    g_bUnInitDataDone = true;
}
