/*
 * Hands packets from a waiting thread to a polling consumer. Forward queues a packet under the
 * lock and then signals the eventfd; Take resets the eventfd and empties the queue.
 */
#include "tools/mainclient/ArrivalForwarder.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace mainclient {

namespace {
// How often the thread looks at its stop flag while no packet comes.
constexpr std::chrono::milliseconds kStopCheck { 100 };
} // namespace

ArrivalForwarder::ArrivalForwarder(MainClientChannel& channel)
    : m_channel(channel)
    , m_readyFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    m_thread = std::thread([this] { Forward(); });
}

ArrivalForwarder::~ArrivalForwarder()
{
    m_stop = true;
    // Takes up to one stop-check interval when no packet comes. The descriptor is closed only
    // afterwards, because the thread still writes to it.
    m_thread.join();
    close(m_readyFd);
}

void ArrivalForwarder::Forward()
{
    while (!m_stop) {
        auto packet = m_channel.WaitForData(kStopCheck);
        if (!packet)
            continue;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_waiting.push_back(std::move(*packet));
        }
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(m_readyFd, &one, sizeof one);
    }
}

std::vector<MainClientChannel::Packet> ArrivalForwarder::Take()
{
    uint64_t count = 0;
    // One read resets the counter however many packets were signalled. It comes before the queue
    // is emptied: the other way round, it could swallow the signal of a packet queued in between,
    // which would then wait unnoticed.
    [[maybe_unused]] ssize_t got = read(m_readyFd, &count, sizeof count);
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<MainClientChannel::Packet> packets(
        std::make_move_iterator(m_waiting.begin()), std::make_move_iterator(m_waiting.end()));
    m_waiting.clear();
    return packets;
}

} // namespace mainclient
