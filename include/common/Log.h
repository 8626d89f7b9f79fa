// CLog: the log and configuration singleton. Init lays out the data folder
// ($ZUMBRA_DATA_ROOT/Zumbra, by default /var/lib/Zumbra), config.ini and this
// run's log folder Log/zumbrahomepage/<%Y%m%d%H%M%S>, starts glog there, hands
// a dump left by the previous run to the uploader, starts the clean-up of old
// log folders and records this run in config.ini. Every failing step ends the
// set-up; the folders are made and taken only as real folders, never through
// a symbolic link (a refusal is said on the standard error). The crash
// handler finds its folder through GetLogDir.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class CThreadHandle;
class CUploaderCommand;

class CLog {
public:
    static constexpr const char* DATA_ROOT_VARIABLE = "ZUMBRA_DATA_ROOT";
    static constexpr const char16_t* DEFAULT_DATA_ROOT = u"/var/lib";

    static CLog& GetInstance();
    virtual ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    void Init(bool bInternalStaff, bool bIntranet);
    // This run's log folder, with "/" appended when asked; empty before Init made it.
    std::u16string GetLogDir(bool bWithSeparator) const;

    // True when a *.dmp file lies in the folder or in a *.dmp folder inside it.
    static bool HasDumpFile(std::u16string_view folder);
    // Logs the command line and starts the uploader; never waits for it.
    static void StartUploader(const CUploaderCommand& command);

private:
    CLog() = default;
    void StartLog(const std::string& strProgramPath, std::u16string_view prefix);
    void CheckCrashUpload();
    void StartCleanThread();

    bool m_bLogStarted = false;
    bool m_bInternalStaff = false;
    bool m_bIntranet = false;
    std::u16string m_strLogDir;
    std::u16string m_strDataDir;
    std::u16string m_strKeepDir;
    std::shared_ptr<CThreadHandle> m_hCleanThread;
    std::string m_strProgramPath; // glog keeps pointing into it
};
