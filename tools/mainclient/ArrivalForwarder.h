// Carries the data packets the channel side receives to the stand-in's
// event loop: a thread waits on the channel and queues each packet, and a
// file descriptor (an eventfd) becomes readable while packets wait, so the
// loop can sleep in poll() beside the X connection and the session input
// and still print each event the moment it arrives.
#pragma once

#include "tools/mainclient/MainClientChannel.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace mainclient {

class ArrivalForwarder {
public:
    explicit ArrivalForwarder(MainClientChannel& channel);
    ~ArrivalForwarder();
    ArrivalForwarder(const ArrivalForwarder&) = delete;
    ArrivalForwarder& operator=(const ArrivalForwarder&) = delete;

    int ReadyFd() const { return m_readyFd; }

    // The packets that arrived since the last call, oldest first.
    std::vector<MainClientChannel::Packet> Take();

private:
    void Forward();

    MainClientChannel& m_channel;
    int m_readyFd;
    std::atomic<bool> m_stop { false };
    std::mutex m_lock;
    std::deque<MainClientChannel::Packet> m_waiting;
    std::thread m_thread;
};

} // namespace mainclient
