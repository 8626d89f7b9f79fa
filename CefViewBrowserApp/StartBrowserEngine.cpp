/*
 * Derives the sub-process path from the program's own path, puts it into the engine settings and
 * passes those to CefInitialize with a new application object. StartBrowserEngine reads the
 * process settings, so they must be filled in before it is called.
 */
#include "CefViewBrowserApp/StartBrowserEngine.h"

#include "CefViewBrowserApp/QCefViewBrowserApp.h"
#include "common/PathUtil.h"
#include "common/TextConvert.h"
#include "shell/ProcessSettings.h"

#include <cstdio>

namespace {

// The program's path buffer holds this many characters, terminator included.
constexpr size_t kPathBufferChars = 260;

std::u16string SubprocessPath(std::u16string_view strExecutablePath)
{
    std::u16string strPath = ParentPath(strExecutablePath);
    // Adds a slash only where the parent lacks one: a parent of "/" gives "/VanduHomepage.exe",
    // without a doubled slash.
    if (!strPath.ends_with(u'/'))
        strPath += u'/';
    strPath += Utf8ToWide(SUBPROCESS_FILE_NAME);
    return strPath;
}

} // namespace

CefSettings BuildBrowserEngineSettings(std::u16string_view strExecutablePath, bool bInternalStaff)
{
    CefSettings settings;
    const std::u16string strSubprocess = SubprocessPath(strExecutablePath);
    // A trace for whoever watches the process, framed by line feeds.
    std::fprintf(stderr, "\n%s\n", WideToUtf8(strSubprocess).c_str());
    // The size leaves out the terminator, so 259 characters pass and 260 do not. If either test
    // fails the field stays empty, and the engine starts its sub-processes from the main
    // executable.
    if (strSubprocess.size() < kPathBufferChars && PathExists(strSubprocess))
        settings.browser_subprocess_path = CefString(strSubprocess);
    settings.no_sandbox = 1;
    settings.multi_threaded_message_loop = 1;
    settings.log_severity = LOGSEVERITY_DISABLE;
    settings.remote_debugging_port = REMOTE_DEBUGGING_PORT;
    settings.remote_debugging_allowed = bInternalStaff ? 1 : 0;
    return settings;
}

void StartBrowserEngine(const CefMainArgs& args)
{
    const CefSettings settings
        = BuildBrowserEngineSettings(GetModuleFileName(), GetProcessSettings().bInternalStaff);
    CefInitialize(args, settings, new QCefViewBrowserApp(), nullptr);
}
