#include "shell/WebProc.h"

#include "common/Log.h"
#include "common/PathUtil.h"
#include "common/Tick.h"
#include "shell/CommandLine.h"
#include "shell/ProcessSettings.h"
#include "shell/Telemetry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include <glog/logging.h>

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
    InitTelemetryLock();
    // Windows Sockets needs a start-up call; the Linux socket layer does not.
    TelemetryReport(90, 0, 277, 0);
    SetComSpec();

    // The log set-up runs before the command line is parsed; the two switches
    // that change it are taken from the arguments first.
    ProcessSettings& settings = GetProcessSettings();
    ScanLogSwitches(ProcessArguments(), settings);
    CLog::GetInstance().Init(settings.bInternalStaff != 0, settings.bIntranet != 0);
    LOG(INFO) << "**************** start ****************";
    if (!ParseCommandLine())
        return -1;

    const int nExitCode = 0;

    DeleteTelemetry();
    LOG(INFO) << "**************** end ****************";
    return nExitCode;
}
