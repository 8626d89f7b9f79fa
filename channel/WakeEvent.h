// A level-triggered wake-up that a poll() can wait on beside a socket: once
// signalled it stays readable until reset. Release signals it so that the
// socket and guard threads leave their waits at once instead of at the end of
// a time-out.
#pragma once

class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    void Signal();
    void Reset();
    // Waits up to nTimeoutMs (negative: without limit); true when signalled.
    bool WaitFor(int nTimeoutMs) const;

private:
    int m_fd;
};
