#include "common/LogCleaner.h"

#include "common/PathUtil.h"
#include "common/StringTools.h"
#include "common/TextConvert.h"
#include "common/TimeUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glog/logging.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int64_t ONE_DAY_SECONDS = 86400;

// The thread may be ended by force at exit; a log line is written with
// cancellation held off so that it is never cut in the middle of the library.
class NoCancelScope {
public:
    NoCancelScope() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &m_nOldState); }
    ~NoCancelScope() { pthread_setcancelstate(m_nOldState, nullptr); }
    NoCancelScope(const NoCancelScope&) = delete;
    NoCancelScope& operator=(const NoCancelScope&) = delete;

private:
    int m_nOldState = 0;
};

std::vector<std::string> EntryNames(int dirFd)
{
    std::vector<std::string> names;
    const int listFd = dup(dirFd);
    if (listFd < 0)
        return names;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

bool IsRealDirectory(int parentFd, const std::string& name)
{
    struct stat info { };
    return fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// Deletes parentFd/name with everything in it. The folder is opened with
// O_NOFOLLOW, so a link put in its place is refused, and links inside are
// removed as links.
bool RemoveTree(int parentFd, const std::string& name)
{
    const int dirFd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    bool bOk = true;
    for (const std::string& child : EntryNames(dirFd)) {
        if (IsRealDirectory(dirFd, child))
            bOk = RemoveTree(dirFd, child) && bOk;
        else
            bOk = unlinkat(dirFd, child.c_str(), 0) == 0 && bOk;
    }
    close(dirFd);
    return bOk && unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
}

} // namespace

bool IsExpiredStamp(std::u16string_view name, int64_t tNow)
{
    if (name.size() != 14)
        return false;
    const std::string narrow = WideToUtf8(name);
    std::tm stamp {};
    if (std::sscanf(narrow.c_str(), "%4d%2d%2d%2d%2d%2d", &stamp.tm_year, &stamp.tm_mon, &stamp.tm_mday,
            &stamp.tm_hour, &stamp.tm_min, &stamp.tm_sec)
        != 6)
        return false;
    stamp.tm_year -= 1900;
    stamp.tm_mon -= 1;
    stamp.tm_isdst = 0;
    const int64_t tStamp = MakeTime64(stamp);
    return tStamp < tNow && tNow - tStamp > ONE_DAY_SECONDS;
}

void CleanLogDirs(std::u16string_view scanDir, std::u16string_view keepDir, int64_t tNow)
{
    // The scanned folder is reached without following a link at any level:
    // a linked Log or zumbrahomepage folder would send the scan elsewhere.
    const int scanFd = OpenDirectoryNoFollow(scanDir);
    if (scanFd < 0)
        return;
    for (const std::string& name : EntryNames(scanFd)) {
        const std::u16string wideName = FromFsPath(name);
        if (!IsRealDirectory(scanFd, name) || !IsExpiredStamp(wideName, tNow))
            continue;
        const std::u16string fullPath = std::u16string(scanDir) + u"/" + wideName;
        if (CompareNoCase(fullPath, keepDir) == 0) {
            NoCancelScope noCancel;
            DLOG(INFO) << "not remove dir=" << WideToAnsi(wideName);
            continue;
        }
        const bool bRemoved = RemoveTree(scanFd, name);
        NoCancelScope noCancel;
        if (bRemoved)
            DLOG(INFO) << "remove dir=" << WideToAnsi(fullPath);
        else
            DLOG(INFO) << "remove failed dir=" << WideToAnsi(fullPath);
    }
    close(scanFd);
}

unsigned CleanOldLogDirs(std::u16string strParam)
{
    {
        NoCancelScope noCancel;
        DLOG(INFO) << "remove old dir=" << WideToAnsi(strParam);
    }
    if (strParam.empty())
        return 0;
    const std::vector<std::u16string> pieces = SplitString(strParam, u"|");
    const std::u16string& scanDir = pieces[0];
    const std::u16string keepDir = pieces.size() > 1 ? pieces[1] : std::u16string();
    CleanLogDirs(scanDir, keepDir, Time64());
    return 0;
}
