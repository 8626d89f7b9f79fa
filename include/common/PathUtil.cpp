/*
 * Carries the program's UTF-16 paths to the system as UTF-8 bytes and builds the path checks and
 * folder walks on that. Both folder walks open a starting folder and hand its descriptor to
 * WalkDownNoFollow, which swaps it for the next element's descriptor at each step. Each element is
 * thus looked up in the folder already held, not by reading the whole path again from the top.
 */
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
    // readlink writes no terminating NUL, so the returned length alone marks the end of the path.
    const ssize_t nLength = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (nLength <= 0)
        return {};
    return FromFsPath(std::string_view(buffer, static_cast<size_t>(nLength)));
}

std::u16string ParentPath(std::u16string_view path)
{
    // Trailing slashes go first, so "/a/b/" gives "/a"; the size check leaves a lone "/" standing,
    // which then gives "/".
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

namespace {

// Goes down from the folder fd through each element of `relative`, refusing
// a symbolic link at every one (and, when asked, making the missing ones
// first: mkdirat makes nothing where a link stands). Takes fd over; the
// last folder's descriptor (close-on-exec) or -1.
int WalkDownNoFollow(int fd, const std::string& relative, bool bMake)
{
    size_t nStart = 0;
    while (fd >= 0 && nStart < relative.size()) {
        size_t nEnd = relative.find('/', nStart);
        if (nEnd == std::string::npos)
            nEnd = relative.size();
        const std::string element = relative.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        if (element.empty() || element == ".")
            continue;
        // EEXIST says only that something has this name; the openat below decides whether it is a
        // real folder.
        const bool bThere = !bMake || mkdirat(fd, element.c_str(), 0755) == 0 || errno == EEXIST;
        const int next = bThere ? openat(fd, element.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
        // The parent is closed only after the child was opened through it. A failed open leaves
        // -1, which ends the loop and becomes the result.
        close(fd);
        fd = next;
    }
    return fd;
}

} // namespace

bool EnsureDirectoriesNoFollow(std::u16string_view base, std::u16string_view below)
{
    const std::string fsBase = ToFsPath(base);
    const int fd = WalkDownNoFollow(
        open(fsBase.empty() ? "." : fsBase.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), ToFsPath(below), true);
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
    // An absolute path starts at the root; its leading slash yields an empty element, which the
    // walk skips.
    return WalkDownNoFollow(open(fsPath[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), fsPath, false);
}
