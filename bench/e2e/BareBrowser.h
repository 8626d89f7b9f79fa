// The bare browser of the whole-system timing programs: the same Chromium
// executable and switches as the engine layer's, driven over its DevTools
// pipe with nothing of ours in between. Events are queued for WaitEvent,
// except screencast frames, which take the pipe reader's fast road (read
// without a whole-message parse, acknowledged at once) to the frame hook,
// and paused requests, which are let go at once.
#pragma once

#include "platform/engine/chromium/DevToolsClient.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace bench {

class BareBrowser {
public:
    // Called on the reader thread for each screencast frame (after its ack).
    using FrameHook = std::function<void(const ScreencastFrame& frame)>;

    // `extraSwitches` go after the engine layer's own.
    explicit BareBrowser(const std::vector<std::string>& extraSwitches = {});
    ~BareBrowser();
    BareBrowser(const BareBrowser&) = delete;
    BareBrowser& operator=(const BareBrowser&) = delete;

    // A new page attached with Page and Runtime enabled, loaded from url;
    // its session id. `pauseRequests`: every request is paused as the
    // engine layer's are (the same Fetch patterns) and continued at once.
    std::string NewPage(const std::string& url, bool pauseRequests = false);
    // Navigates a page and waits for that document's load event.
    void Navigate(const std::string& session, const std::string& url);

    Json Call(const std::string& method, Json params, const std::string& session = {});
    void Post(const std::string& method, Json params, const std::string& session);
    Json WaitEvent(
        const std::string& session, const std::string& method,
        const std::function<bool(const Json&)>& wanted = [](const Json&) { return true; });

    void SetFrameHook(FrameHook hook);
    pid_t Pid() const { return m_client.BrowserPid(); }

private:
    struct Event {
        std::string session;
        std::string method;
        Json params;
    };
    void OnEvent(const std::string& session, const std::string& method, Json params);
    void OnFrame(const ScreencastFrame& frame);

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Event> m_events;
    FrameHook m_frameHook;
    std::string m_profile;
    DevToolsClient m_client;
};

} // namespace bench
