#include "common/Log.h"

#include "common/IniFile.h"
#include "common/LogCleaner.h"
#include "common/PathUtil.h"
#include "common/StringTools.h"
#include "common/TextConvert.h"
#include "common/ThreadHandle.h"
#include "common/TimeUtil.h"
#include "common/UploaderCommand.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <glog/logging.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::u16string DataRoot()
{
    const char* value = std::getenv(CLog::DATA_ROOT_VARIABLE);
    std::u16string root = value && *value ? FromFsPath(value) : std::u16string(CLog::DEFAULT_DATA_ROOT);
    while (root.size() > 1 && root.back() == u'/')
        root.pop_back();
    return root;
}

std::u16string FormatTime(const std::tm& time, const char* format)
{
    char buffer[127];
    const size_t nLength = std::strftime(buffer, sizeof(buffer), format, &time);
    return Utf8ToWide(std::string_view(buffer, nLength));
}

bool EndsWithDmp(const std::string& name)
{
    if (name.size() < 4)
        return false;
    const std::u16string suffix = FromFsPath(name.substr(name.size() - 4));
    return CompareNoCase(suffix, u".dmp") == 0;
}

// Our folders below `base` are made, or taken, only as real folders: a link
// planted at one would send the logs, the dumps or the clean-up elsewhere.
// Logging is not up yet, so the refusal goes to the standard error.
bool EnsureOwnFolder(std::u16string_view base, std::u16string_view below)
{
    if (EnsureDirectoriesNoFollow(base, below))
        return true;
    std::fprintf(stderr, "zumbrahomepage: cannot make the folders %s in %s as folders of their own (a symbolic "
                         "link or a file is in the way?); the run goes on without its log folder\n",
        ToFsPath(below).c_str(), ToFsPath(base).c_str());
    return false;
}

} // namespace

CLog& CLog::GetInstance()
{
    static CLog instance;
    return instance;
}

CLog::~CLog()
{
    if (m_hCleanThread) {
        if (!m_hCleanThread->HasEnded())
            m_hCleanThread->Cancel();
        m_hCleanThread.reset();
    }
    if (m_bLogStarted) {
        google::ShutdownGoogleLogging();
        m_bLogStarted = false;
    }
}

std::u16string CLog::GetLogDir(bool bWithSeparator) const
{
    return bWithSeparator ? m_strLogDir + u"/" : m_strLogDir;
}

void CLog::Init(bool bInternalStaff, bool bIntranet)
{
    m_bInternalStaff = bInternalStaff;
    m_bIntranet = bIntranet;
    const std::u16string root = DataRoot();
    if (!IsDirectory(root))
        return;
    const std::u16string dataDir = (root == u"/" ? u"" : root) + u"/Zumbra";
    if (!EnsureOwnFolder(root, u"Zumbra"))
        return;
    m_strDataDir = dataDir;
    const std::string strProgramPath = WideToAnsi(GetModuleFileName());
    ConfigIni().SetFile(m_strDataDir + u"/config.ini");

    const std::u16string programLogs = m_strDataDir + u"/Log/zumbrahomepage";
    std::tm now {};
    LocalTime64(Time64(), now);
    const std::u16string stamp = FormatTime(now, "%Y%m%d%H%M%S");
    if (!EnsureOwnFolder(m_strDataDir, u"Log/zumbrahomepage/" + stamp))
        return;
    const std::u16string logDir = programLogs + u"/" + stamp;
    m_strLogDir = logDir;

    StartLog(strProgramPath, u"/zumbrahomepage_");
    if (!m_bInternalStaff) {
        CheckCrashUpload();
        StartCleanThread();
    }
    ConfigIni().WriteString(u"Homepage", u"LogDir", m_strLogDir);
    ConfigIni().WriteString(u"Homepage", u"LoginTime", FormatTime(now, "%Y-%m-%d %H:%M:%S"));
}

void CLog::StartLog(const std::string& strProgramPath, std::u16string_view prefix)
{
    m_bLogStarted = true;
    // The classic locale stays: numbers in log lines are formatted plainly.
    m_strProgramPath = strProgramPath;
    google::InitGoogleLogging(m_strProgramPath.c_str());
    // Paths go to the file system in its own encoding (UTF-8), not the ANSI code page.
    FLAGS_log_dir = ToFsPath(m_strLogDir);
    google::SetLogDestination(google::GLOG_INFO, ToFsPath(m_strLogDir + std::u16string(prefix)).c_str());
    // One file per run: the INFO file has every line, so the other
    // severities get no files of their own, and no "<program>.INFO"-style
    // links go beside it; the run folder holds the log file and dumps only.
    for (const google::LogSeverity severity : { google::GLOG_WARNING, google::GLOG_ERROR, google::GLOG_FATAL })
        google::SetLogDestination(severity, "");
    for (const google::LogSeverity severity :
        { google::GLOG_INFO, google::GLOG_WARNING, google::GLOG_ERROR, google::GLOG_FATAL })
        google::SetLogSymlink(severity, "");
    // The line prefix is month and day, time, thread, file and line: no year.
    FLAGS_log_year_in_prefix = false;
    FLAGS_logbufsecs = 0;
    FLAGS_max_log_size = 5;
    FLAGS_stop_logging_if_full_disk = true;
}

void CLog::CheckCrashUpload()
{
    const CIniFile& ini = ConfigIni();
    const std::u16string platVer = ini.GetString(u"Config", u"PlatVer");
    const std::u16string previousLogDir = ini.GetString(u"Homepage", u"LogDir");
    const auto dwUserId = static_cast<uint32_t>(ini.ReadInt(u"Config", u"UserId", 0));
    const std::u16string userName = ini.GetString(u"Config", u"UserName");
    const std::u16string loginTime = ini.GetString(u"Homepage", u"LoginTime");
    if (previousLogDir.empty() || !PathExists(previousLogDir))
        return;

    // The uploader lives in the parent folder of this program's folder.
    CUploaderCommand command(ParentPath(ParentPath(GetModuleFileName())), m_bIntranet);
    command.AddPair(u"platver", platVer);
    command.AddPair(u"logdir", m_strLogDir);
    command.AddPair(u"upfiles", previousLogDir);
    command.AddPair(u"upafterdel", u"0");
    command.AddPair(u"userid", Utf8ToWide(std::to_string(dwUserId)));
    command.AddPair(u"username", userName);
    command.AddPair(u"logintime", loginTime);
    if (HasDumpFile(previousLogDir)) {
        command.AddPair(u"uptype", u"12");
        command.AddPair(u"content", u"\u6d4f\u89c8\u5668\u5f02\u5e38\u9000\u51fa"); // 浏览器异常退出
        StartUploader(command);
        m_strKeepDir = previousLogDir;
    }
}

bool CLog::HasDumpFile(std::u16string_view folder)
{
    if (folder.empty() || !PathExists(folder))
        return false;
    DIR* dir = opendir(ToFsPath(folder).c_str());
    if (!dir)
        return false;
    std::vector<std::string> matches;
    // readdir ends the listing with null both at its end and on a failure;
    // only a failure sets errno.
    int nError = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            nError = errno;
            break;
        }
        if (EndsWithDmp(entry->d_name))
            matches.emplace_back(entry->d_name);
    }
    closedir(dir);
    for (const std::string& name : matches) {
        if (name[0] == '.')
            continue;
        const std::u16string path = std::u16string(folder) + u"/" + FromFsPath(name);
        struct stat info { };
        // A link is not searched into: it counts like a file.
        const bool bDirectory = lstat(ToFsPath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        if (!bDirectory || HasDumpFile(path))
            return true;
    }
    if (nError != 0)
        LOG(INFO) << "FindNextFile failed, error code:" << nError;
    return false;
}

void CLog::StartUploader(const CUploaderCommand& command)
{
    LOG(INFO) << "start zumbraupload param=" << WideToAnsi(command.CommandLine());
    const std::vector<std::string> arguments = command.Arguments();
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // Like a start without handle inheritance: only the standard streams reach the uploader.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int nError = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (nError != 0) {
        LOG(INFO) << "CreateProcess failed. code=" << nError;
        return;
    }
    // Not waited for by the caller; a thread of its own reaps it when it
    // ends, so it does not stay a zombie for the rest of the run.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

void CLog::StartCleanThread()
{
    if (!PathExists(m_strLogDir))
        return;
    std::u16string param = ParentPath(m_strLogDir);
    if (!m_strKeepDir.empty())
        param += u"|" + m_strKeepDir;
    if (m_hCleanThread)
        return;
    m_hCleanThread = CThreadHandle::Launch([param](CThreadHandle&) { CleanOldLogDirs(param); });
}
