// One running process, held by handles rather than by its number: a pidfd
// that becomes readable the moment the process ends, and its descriptor
// folder (/proc/<pid>/fd) opened once, which stops answering once that
// process is gone even if the number is given to another one. With them the
// channel can ask, in about a microsecond per datagram, whether a socket is
// still the one the process holds at a known descriptor.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

class CPeerProcess {
public:
    CPeerProcess() = default;
    ~CPeerProcess();
    CPeerProcess(const CPeerProcess&) = delete;
    CPeerProcess& operator=(const CPeerProcess&) = delete;

    // Drops the handles of an earlier process and takes those of nPid (0:
    // none). Returns an empty text when both handles were had, otherwise a
    // sentence saying what could not be read and why.
    std::string Open(pid_t nPid);
    pid_t Id() const { return m_nPid; }

    // Readable once the process has ended (-1 without a pidfd).
    int EndFd() const { return m_endFd; }
    bool HasEnded() const;
    // The descriptor at which the process holds the socket with this inode.
    std::optional<int> FindSocket(uint64_t inode) const;
    // Whether descriptor nFd of the process is still that socket.
    bool HoldsSocketAt(int nFd, uint64_t inode) const;

private:
    void Close();

    pid_t m_nPid = 0;
    int m_endFd = -1;
    int m_fdFolder = -1;
};
