// Tells whether the UDP socket that sent a datagram from a given loopback port
// belongs to one particular process, so that only the real main client can
// become the channel's peer. Every socket bound to that port (IPv4 and IPv6
// tables of /proc/net) must be one of the process's open descriptors. The
// first datagram from a port pays for that look-up; an accepted port keeps
// the descriptors it was found at, and each later datagram checks, in about
// a microsecond, that the process still holds the same sockets there, so a
// port freed by the process (closed, or the process ended) and bound by
// another is refused from its first datagram on. A refused port is looked
// up again, at most once every kRefusalKeptFor, so a port that someone else
// used first and the process binds later is taken from then on, and a flood
// from a refused port costs no more than one look-up in that time. An
// accepted port is looked up again once every kAcceptanceKeptFor: a process
// may bind beside the main client's socket when that socket allows it
// (SO_REUSEADDR), which the descriptors alone do not show. The
// process is held by handles, not by its number (see CPeerProcess). Process
// id 0 turns the check off.
#pragma once

#include "channel/PeerProcess.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class CPeerProcessCheck {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kRefusalKeptFor { 500 };
    static constexpr std::chrono::milliseconds kAcceptanceKeptFor { 2000 };

    // Where the check reads the time (the steady clock unless a test sets one).
    void SetClock(std::function<Clock::time_point()> now);
    // Takes the process's handles; when they cannot be had, logs once why
    // no port will ever be accepted.
    void SetProcessId(pid_t nPid);
    pid_t ProcessId() const;
    // Drops the remembered answers (a port may have changed hands since).
    void ForgetAnswers();
    // True when the check is off, or every socket bound to nPort is held by
    // the process (which has not ended).
    bool IsPeerPort(int nPort);
    // Readable once the process has ended; -1 when the check is off or the
    // process cannot be watched.
    int EndFd() const;
    // The check is on and the process has ended: no port is its any more.
    bool HasEnded() const;

    // Inodes of the sockets bound to nPort in the text of /proc/net/udp or udp6.
    static std::vector<uint64_t> FindSocketInodes(std::string_view table, int nPort);
    // Whether a socket bound to `address` (as the tables write it) can send
    // from 127.0.0.1.
    static bool CanSendFromLoopback(std::string_view address);

private:
    struct Answer {
        bool bPeer = false;
        std::vector<std::pair<int, uint64_t>> sockets; // descriptor, inode; when bPeer
        Clock::time_point lookedUp;
    };
    // Whether a remembered answer still holds, without a look-up.
    bool StillValid(const Answer& answer) const;
    Answer LookUp(int nPort) const;
    bool StillHeld(const Answer& answer) const;

    mutable std::mutex m_lock;
    CPeerProcess m_process;
    std::unordered_map<int, Answer> m_answers;
    std::function<Clock::time_point()> m_now = [] { return Clock::now(); };
};
