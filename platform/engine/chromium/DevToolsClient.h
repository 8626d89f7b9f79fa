// A DevTools protocol client over the browser's pipe: commands carry
// request ids and an optional flattened-session id, each with a time-out
// (a crashed target never answers); replies and events arrive on a reader
// thread and are handed to the engine thread the caller chose. Screencast
// frames take a road of their own: the reader acknowledges each at once and
// hands it over decoded, without a whole-message parse. Messages over their
// bound (page calls have PageCall's small one) are dropped as they arrive. The reader
// thread also starts the browser process, so the process's parent-death
// signal follows that thread's life, which spans the client's.
#pragma once

#include "platform/engine/CefTask.h"
#include "platform/engine/chromium/BrowserProcess.h"
#include "platform/engine/chromium/devtools/MessageFramer.h"
#include "platform/engine/chromium/devtools/PageCall.h"
#include "platform/engine/chromium/devtools/ScreencastFrame.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Json = nlohmann::json;

struct DevToolsReply {
    bool ok = false;
    Json result; // the result object when ok
    std::string error; // protocol error message, "timeout" or "browser gone"
};

class DevToolsClient : private MessageFramer::Sink {
public:
    using ReplyCallback = std::function<void(const DevToolsReply&)>;
    // Called on the reader thread for every event; the receiver posts it on.
    using EventSink
        = std::function<void(const std::string& sessionId, const std::string& method, Json params)>;
    // Called on the reader thread once when the pipe closed (the browser is gone).
    using ClosedSink = std::function<void()>;
    // Called on the reader thread for every screencast frame, already
    // acknowledged; the receiver may swap the frame's contents out (the
    // buffers it leaves are reused for later frames). Without a frame sink
    // frames arrive as events like any other.
    using FrameSink = std::function<void(ScreencastFrame& frame)>;

    // Any other message (captures, frames, replies) longer than this is dropped.
    static constexpr size_t kMaxMessageBytes = 64 << 20;

    DevToolsClient(EventSink events, ClosedSink closed, FrameSink frames = {});
    ~DevToolsClient();
    DevToolsClient(const DevToolsClient&) = delete;
    DevToolsClient& operator=(const DevToolsClient&) = delete;

    // Starts the browser (environment: NAME=value entries on top of ours) and
    // waits for it to answer a first command. False with a reason when it
    // does not come up within timeoutMs.
    bool Start(const std::string& executable, const std::vector<std::string>& args, bool quiet, int timeoutMs,
        std::string& error, const std::vector<std::string>& environment = {});
    // Sends a command; the reply goes to callback (may be empty) on
    // replyThread. Returns the request id, 0 when the browser is gone.
    int Send(const std::string& method, Json params, const std::string& sessionId = {},
        ReplyCallback callback = {}, CefThreadId replyThread = TID_UI, int timeoutMs = 10000);
    // Sends and waits for the reply on the calling thread (never on an
    // engine thread that the reply needs).
    DevToolsReply SendAndWait(
        const std::string& method, Json params, const std::string& sessionId = {}, int timeoutMs = 10000);
    // Asks the browser to close (Browser.close), waits up to graceMs for it
    // to end, then ends the process tree and the reader thread.
    void Stop(int graceMs);
    pid_t BrowserPid() const { return m_process.Pid(); }
    // Bytes as if read from the browser's pipe, for tests and fuzzers of the
    // reading (the reader thread calls the same on what it reads).
    void Receive(const char* bytes, size_t length);
    // How the browser process ended, once Stop reaped it.
    std::string BrowserExit() const { return m_process.ExitDescription(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        ReplyCallback callback;
        CefThreadId thread;
        bool onReader; // delivered on the reader thread itself (SendAndWait)
        Clock::time_point deadline;
    };
    int Enqueue(const std::string& method, Json params, const std::string& sessionId, ReplyCallback callback,
        CefThreadId replyThread, bool onReader, int timeoutMs);
    void ReaderLoop();
    void OnMessage(char* text, size_t length) override;
    void OnDropped(std::string_view head, size_t length) override;
    void HandleParsed(const char* text, size_t length);
    // A frame read up to its data: acknowledge it, decode and hand it over;
    // text is the whole message when base64 lies in it unparsed.
    void DeliverFrame(std::string_view base64, const char* text, size_t length);
    // Sends without waiting for or wanting a reply.
    void Post(const std::string& method, Json params, const std::string& sessionId);
    void Deliver(Pending pending, DevToolsReply reply);
    void FailAll(const std::string& reason);
    bool Write(const std::string& text);

    bool m_trace = false;
    EventSink m_events;
    ClosedSink m_closed;
    FrameSink m_frames;
    // Reader thread only.
    MessageFramer m_framer { { PageCall::kMaxMessageBytes, kMaxMessageBytes } };
    ScreencastFrame m_frame;
    BrowserProcess m_process;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<int, Pending> m_pending;
    int m_nextId = 1;
    bool m_gone = true;
    std::mutex m_writeMutex;
    int m_wakeFd[2] = { -1, -1 };
    std::thread m_reader;
    // Start-up hand-over between the caller and the reader thread.
    enum class Launch { Waiting, Started, Failed } m_launch = Launch::Waiting;
    std::string m_launchError;
};
