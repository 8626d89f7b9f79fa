// Keeps an X input-method server from leaving one of Xlib's blocking calls
// waiting for good. fcitx5 at its start (seen with 5.0.21 on a busy machine)
// can sit on its answer to a client's first request until some other
// request reaches it, and XOpenIM waits for that answer without a bound, on
// the thread that owns the windows: every panel of the thread would freeze.
// While a nudge lives and its call has taken more than a moment, a
// connection of its own asks every server named on the root window for its
// locales, every 200 ms, which makes a server that holds an answer send it.
// A call that returns at once costs a thread start and nothing on the X
// server. Lives on the stack around the blocking call.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace winx {

class XimServerNudge {
public:
    // `displayName`: the display of the connection whose call is guarded.
    explicit XimServerNudge(std::string displayName);
    ~XimServerNudge();
    XimServerNudge(const XimServerNudge&) = delete;
    XimServerNudge& operator=(const XimServerNudge&) = delete;

private:
    void Run();
    // Waits up to the interval for the end of the call; true when it ended.
    bool Ended();

    std::string m_displayName;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace winx
