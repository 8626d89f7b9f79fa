/*
 * Holds a process through a pidfd and a handle of its descriptor folder, and recognises its
 * sockets by the link texts in that folder. Open takes both handles and reports what failed.
 * FindSocket scans the folder for an inode; HoldsSocketAt reads a single link, which is enough
 * once the descriptor is known. A handle that was not had is -1, and the queries then answer false
 * or none.
 */
#include "channel/PeerProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace {

// The form in which /proc shows a socket descriptor's link: inode 12345 gives socket:[12345].
std::string SocketLinkText(uint64_t inode)
{
    return "socket:[" + std::to_string(inode) + "]";
}

} // namespace

CPeerProcess::~CPeerProcess()
{
    Close();
}

void CPeerProcess::Close()
{
    if (m_endFd >= 0)
        close(m_endFd);
    if (m_fdFolder >= 0)
        close(m_fdFolder);
    m_endFd = m_fdFolder = -1;
    m_nPid = 0;
}

std::string CPeerProcess::Open(pid_t nPid)
{
    Close();
    m_nPid = nPid;
    if (nPid == 0)
        return {};
    const std::string folder = "/proc/" + std::to_string(nPid) + "/fd";
    m_fdFolder = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Saved at once, because the pidfd_open call below can overwrite errno.
    const int folderError = m_fdFolder < 0 ? errno : 0;
    m_endFd = static_cast<int>(syscall(SYS_pidfd_open, nPid, 0));
    const int endError = m_endFd < 0 ? errno : 0;
    // Either error means the process is gone, so this comes before the messages about a single
    // handle. On failure m_nPid and a handle that was had stay set until the next Open or the
    // destructor.
    if (endError == ESRCH || folderError == ENOENT)
        return "the main client's process " + std::to_string(nPid) + " is not running";
    if (folderError != 0)
        return "cannot read " + folder + " (" + std::strerror(folderError)
            + "), so no packet can be shown to come from a socket of the main client's process "
            + std::to_string(nPid);
    if (endError != 0)
        return "cannot watch the main client's process " + std::to_string(nPid) + " for its end ("
            + std::strerror(endError) + ")";
    return {};
}

bool CPeerProcess::HasEnded() const
{
    if (m_endFd < 0)
        return false;
    // The zero timeout asks for the present state without blocking.
    pollfd entry { m_endFd, POLLIN, 0 };
    return poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}

std::optional<int> CPeerProcess::FindSocket(uint64_t inode) const
{
    if (m_fdFolder < 0)
        return std::nullopt;
    // The folder handle is O_PATH; listing needs a readable one of the same folder.
    const int listing = openat(m_fdFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return std::nullopt;
    DIR* dir = fdopendir(listing);
    if (!dir) {
        // fdopendir takes over the descriptor only when it succeeds; after that, closedir closes
        // it.
        close(listing);
        return std::nullopt;
    }
    std::optional<int> found;
    while (const dirent* entry = readdir(dir)) {
        int nFd = -1;
        const char* name = entry->d_name;
        // The entries "." and ".." do not parse as numbers and are passed over.
        if (std::from_chars(name, name + std::strlen(name), nFd).ec == std::errc {}
            && HoldsSocketAt(nFd, inode)) {
            found = nFd;
            break;
        }
    }
    closedir(dir);
    return found;
}

bool CPeerProcess::HoldsSocketAt(int nFd, uint64_t inode) const
{
    if (m_fdFolder < 0)
        return false;
    char target[64];
    const ssize_t length = readlinkat(m_fdFolder, std::to_string(nFd).c_str(), target, sizeof target);
    const std::string wanted = SocketLinkText(inode);
    // readlinkat writes no terminator, so length and bytes are compared. A failed call gives -1,
    // which matches no wanted length; the longest wanted text, with a 20-digit inode, is 29
    // characters and fits the 64.
    return length == static_cast<ssize_t>(wanted.size())
        && std::memcmp(target, wanted.data(), wanted.size()) == 0;
}
