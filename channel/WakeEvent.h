// A level-triggered wake-up that a poll() can wait on beside a socket: once
// signalled it stays readable until reset. Release signals one so that the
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

private:
    int m_fd;
};
