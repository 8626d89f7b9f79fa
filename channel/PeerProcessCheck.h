// Tells whether the UDP socket that sent a datagram from a given loopback port
// belongs to one particular process, so that only the real main client can
// become the channel's peer. Every socket bound to that port (IPv4 and IPv6
// tables of /proc/net) must be one of the process's open descriptors. Answers
// are cached per port, so only the first datagram from a port pays for the
// look-up. Process id 0 turns the check off.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

class CPeerProcessCheck {
public:
    void SetProcessId(pid_t nPid);
    pid_t ProcessId() const;
    // Drops the cached answers (a port may have changed hands since).
    void ForgetAnswers();
    // True when the check is off or every socket bound to nPort is held by the process.
    bool IsPeerPort(int nPort);

    // Inodes of the sockets bound to nPort in the text of /proc/net/udp or udp6.
    static std::vector<uint64_t> FindSocketInodes(std::string_view table, int nPort);
    static bool ProcessHoldsSocket(pid_t nPid, uint64_t inode);

private:
    bool LookUp(int nPort) const;

    mutable std::mutex m_lock;
    pid_t m_nPid = 0;
    std::unordered_map<int, bool> m_answers;
};
