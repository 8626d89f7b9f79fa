#include "common/PathUtil.h"

#include "common/TextConvert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

std::string ToFsPath(std::u16string_view path)
{
    return WideToUtf8(path);
}

std::u16string FromFsPath(std::string_view path)
{
    return Utf8ToWide(path);
}

std::u16string GetModuleFileName()
{
    char buffer[PATH_MAX];
    const ssize_t nLength = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (nLength <= 0)
        return {};
    return FromFsPath(std::string_view(buffer, static_cast<size_t>(nLength)));
}

std::u16string ParentPath(std::u16string_view path)
{
    while (path.size() > 1 && path.back() == u'/')
        path.remove_suffix(1);
    const size_t nSlash = path.rfind(u'/');
    if (nSlash == std::u16string_view::npos)
        return {};
    if (nSlash == 0)
        return u"/";
    return std::u16string(path.substr(0, nSlash));
}

bool PathExists(std::u16string_view path)
{
    struct stat info { };
    return !path.empty() && lstat(ToFsPath(path).c_str(), &info) == 0;
}

bool IsDirectory(std::u16string_view path)
{
    struct stat info { };
    return !path.empty() && stat(ToFsPath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool EnsureDirectoriesNoFollow(std::u16string_view base, std::u16string_view below)
{
    const std::string fsBase = ToFsPath(base);
    const std::string fsBelow = ToFsPath(below);
    int fd = open(fsBase.empty() ? "." : fsBase.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t nStart = 0;
    while (fd >= 0 && nStart < fsBelow.size()) {
        size_t nEnd = fsBelow.find('/', nStart);
        if (nEnd == std::string::npos)
            nEnd = fsBelow.size();
        const std::string element = fsBelow.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        if (element.empty() || element == ".")
            continue;
        // mkdirat makes no folder where a link stands (EEXIST), and the open
        // refuses the link itself.
        const bool bMade = mkdirat(fd, element.c_str(), 0755) == 0 || errno == EEXIST;
        const int next = bMade ? openat(fd, element.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
        close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

int OpenDirectoryNoFollow(std::u16string_view path)
{
    const std::string fsPath = ToFsPath(path);
    if (fsPath.empty())
        return -1;
    int fd = open(fsPath[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t nStart = 0;
    while (fd >= 0 && nStart < fsPath.size()) {
        size_t nEnd = fsPath.find('/', nStart);
        if (nEnd == std::string::npos)
            nEnd = fsPath.size();
        const std::string element = fsPath.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        if (element.empty() || element == ".")
            continue;
        const int next = openat(fd, element.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    return fd;
}
