/*
 * Matches commands written to the browser's pipe with the replies read back from it. Enqueue files
 * a pending entry under a new id and writes the message; the reader thread polls the pipe, frames
 * the bytes into messages and sorts them into screencast frames, replies and events. Whoever
 * removes an entry from m_pending under m_mutex delivers its outcome, so a reply, a time-out, a
 * failed write and the browser's end cannot answer the same command twice. Start must succeed
 * before commands are accepted, and Stop ends the process before joining the reader.
 */
#include "platform/engine/chromium/DevToolsClient.h"

#include "platform/engine/chromium/devtools/JsonFields.h"
#include "platform/engine/chromium/devtools/ScreencastFrameReader.h"

#include <glog/logging.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <unistd.h>

namespace {

// One read takes what the pipe holds up to this much. The pipe holds more
// (a whole frame message): the reads after the first find their bytes
// waiting, and a larger read would only grow the buffer (about 2 MB more
// resident with 1 MiB reads).
constexpr size_t kReadBytes = 64 * 1024;

// The id of a message that starts {"id":<digits>, as Chromium's replies do.
std::optional<int> LeadingReplyId(std::string_view text)
{
    constexpr std::string_view kHead = R"({"id":)";
    if (text.substr(0, kHead.size()) != kHead)
        return std::nullopt;
    text.remove_prefix(kHead.size());
    int id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The comma proves that the number is complete: {"id":42,"result" gives 42, while {"id":42}
    // gives nothing and is left to the full parse.
    if (error != std::errc {} || end == text.data() || end == text.data() + text.size() || *end != ',')
        return std::nullopt;
    return id;
}

// Trace lines carry the monotonic clock in milliseconds, so that they can be
// set beside other programs' times on the same machine.
double TraceMillis()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

DevToolsClient::DevToolsClient(EventSink events, ClosedSink closed, FrameSink frames)
    : m_events(std::move(events))
    , m_closed(std::move(closed))
    , m_frames(std::move(frames))
{
    // Non-blocking at both ends: a sender never stalls on a full wake pipe, and the reader's
    // draining loop ends when the pipe is empty. If the pipe cannot be made, the -1 values make
    // both sides skip it.
    if (pipe2(m_wakeFd, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wakeFd[0] = m_wakeFd[1] = -1;
    // ZUMBRA_DEVTOOLS_TRACE=1 prints the protocol traffic to stderr, each
    // line stamped with the monotonic clock (ms).
    const char* trace = std::getenv("ZUMBRA_DEVTOOLS_TRACE");
    m_trace = trace && *trace && *trace != '0';
    // A browser that closed its end must not kill us on write.
    signal(SIGPIPE, SIG_IGN);
}

DevToolsClient::~DevToolsClient()
{
    // Joins the reader before the wake pipe is closed, since that thread polls it.
    Stop(0);
    for (int fd : m_wakeFd)
        if (fd >= 0)
            close(fd);
}

bool DevToolsClient::Start(const std::string& executable, const std::vector<std::string>& args, bool quiet,
    int timeoutMs, std::string& error, const std::vector<std::string>& environment)
{
    // The reader thread starts the process: PR_SET_PDEATHSIG fires when the
    // thread that forked ends, and this thread lives until Stop.
    m_reader = std::thread([this, executable, args, environment, quiet] {
        std::string why;
        bool started = m_process.Start(executable, args, environment, quiet, why);
        {
            std::lock_guard lock(m_mutex);
            m_launch = started ? Launch::Started : Launch::Failed;
            m_launchError = why;
            // m_gone starts out true, so commands are refused until the process runs. It changes
            // under the same lock as m_launch, so the first command below is accepted once the
            // wait ends.
            m_gone = !started;
        }
        m_cv.notify_all();
        if (started)
            ReaderLoop();
    });
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_launch != Launch::Waiting; });
        if (m_launch == Launch::Failed) {
            error = m_launchError;
            lock.unlock();
            // The thread ended without entering ReaderLoop. Joining it here leaves nothing for
            // Stop to do.
            m_reader.join();
            return false;
        }
    }
    DevToolsReply reply = SendAndWait("Browser.getVersion", Json::object(), {}, timeoutMs);
    // On this failure the process and the reader are still there; Stop or the destructor ends
    // them.
    if (!reply.ok) {
        error = "the browser did not answer (" + reply.error + ")";
        return false;
    }
    return true;
}

bool DevToolsClient::Write(const std::string& text)
{
    // Held for the whole message, because a long one may take several writes and another thread's
    // bytes must not land between them. It also keeps Stop from ending the process in the middle
    // of a message.
    std::lock_guard lock(m_writeMutex);
    int fd = m_process.CommandFd();
    if (fd < 0)
        return false;
    const char* p = text.c_str();
    size_t left = text.size() + 1; // the NUL ends the message
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

int DevToolsClient::Send(const std::string& method, Json params, const std::string& sessionId,
    ReplyCallback callback, CefThreadId replyThread, int timeoutMs)
{
    return Enqueue(method, std::move(params), sessionId, std::move(callback), replyThread, false, timeoutMs);
}

int DevToolsClient::Enqueue(const std::string& method, Json params, const std::string& sessionId,
    ReplyCallback callback, CefThreadId replyThread, bool onReader, int timeoutMs)
{
    // Noted now, as the callback is moved away below and can no longer be tested afterwards.
    const bool waited = static_cast<bool>(callback);
    int id;
    {
        // The check and the insertion share one lock with FailAll, so no entry can slip in after
        // its sweep and wait for ever. The entry is filed before the message is written because
        // the reply can arrive before Write returns.
        std::lock_guard lock(m_mutex);
        if (m_gone)
            return 0;
        id = m_nextId++;
        // A command nobody waits for has no entry: its reply is dropped like
        // a late one, and the reader is not woken for its deadline.
        if (waited)
            m_pending[id] = Pending { std::move(callback), replyThread, onReader,
                Clock::now() + std::chrono::milliseconds(timeoutMs) };
    }
    Json message = { { "id", id }, { "method", method }, { "params", std::move(params) } };
    if (!sessionId.empty())
        message["sessionId"] = sessionId;
    // Invalid UTF-8 in a parameter is replaced; by default dump would throw on it.
    std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (m_trace)
        std::fprintf(stderr, "devtools %.3f -> %.400s\n", TraceMillis(), text.c_str());
    if (!Write(text)) {
        std::unique_lock lock(m_mutex);
        // Looked up again since the reader may have failed or timed out the entry meanwhile. If it
        // is still here, the callback gets the error in addition to the 0 returned to the caller.
        auto it = m_pending.find(id);
        if (it != m_pending.end()) {
            Pending p = std::move(it->second);
            m_pending.erase(it);
            lock.unlock();
            Deliver(std::move(p), DevToolsReply { false, Json(), "browser gone" });
        }
        return 0;
    }
    // The reader's poll time-out may need to shrink for this deadline.
    if (waited && m_wakeFd[1] >= 0) {
        char c = 1;
        [[maybe_unused]] ssize_t n = write(m_wakeFd[1], &c, 1);
    }
    return id;
}

void DevToolsClient::Post(const std::string& method, Json params, const std::string& sessionId)
{
    Enqueue(method, std::move(params), sessionId, {}, TID_UI, false, 0);
}

DevToolsReply DevToolsClient::SendAndWait(
    const std::string& method, Json params, const std::string& sessionId, int timeoutMs)
{
    // Shared because std::function needs a copyable callback, which a promise alone would not
    // allow.
    auto promise = std::make_shared<std::promise<DevToolsReply>>();
    std::future<DevToolsReply> future = promise->get_future();
    int id = Enqueue(
        method, std::move(params), sessionId, [promise](const DevToolsReply& r) { promise->set_value(r); },
        TID_UI, true, timeoutMs);
    if (id == 0)
        return DevToolsReply { false, Json(), "browser gone" };
    // Ends because the entry gets an answer in every case, at the latest at its deadline. The
    // reader thread itself must not call this: it would block the very loop that reads replies and
    // expires deadlines.
    return future.get();
}

void DevToolsClient::Deliver(Pending pending, DevToolsReply reply)
{
    if (!pending.callback)
        return;
    // A waiting caller is blocked, so its callback runs at once on the current thread without
    // passing through a task queue. That is the reader, or the sender itself when its write
    // failed.
    if (pending.onReader) {
        pending.callback(reply);
        return;
    }
    auto callback = std::move(pending.callback);
    CefPostTask(pending.thread, CefCreateClosureTask([callback, reply] { callback(reply); }));
}

void DevToolsClient::FailAll(const std::string& reason)
{
    std::map<int, Pending> pending;
    {
        std::lock_guard lock(m_mutex);
        m_gone = true;
        // Taken out whole so that callbacks run without m_mutex, which they need if they send
        // another command.
        pending.swap(m_pending);
    }
    for (auto& [id, p] : pending)
        Deliver(std::move(p), DevToolsReply { false, Json(), reason });
}

void DevToolsClient::Receive(const char* bytes, size_t length)
{
    m_framer.Feed(bytes, length, *this);
}

void DevToolsClient::OnMessage(char* text, size_t length)
{
    if (m_trace)
        std::fprintf(stderr, "devtools %.3f <- %.*s\n", TraceMillis(), static_cast<int>(std::min<size_t>(length, 400)), text);
    std::string_view base64;
    // The view points into the message's own bytes, so the frame has to be decoded before this
    // call returns.
    if (m_frames && ScreencastFrameReader::ReadFast(std::string_view(text, length), m_frame, base64)) {
        DeliverFrame(base64, text, length);
        return;
    }
    HandleParsed(text, length);
}

void DevToolsClient::DeliverFrame(std::string_view base64, const char* text, size_t length)
{
    // Chromium sends the next frame only after this.
    Post("Page.screencastFrameAck", { { "sessionId", m_frame.ackId } }, m_frame.sessionId);
    // Decoding follows the acknowledgement, so the browser can prepare the next frame meanwhile. A
    // null text means the data came from a parsed message, and a second parse would bring nothing
    // new.
    if (!ScreencastFrameReader::Decode(base64, m_frame)) {
        // Escapes in the data (no Chromium writes them, but JSON allows them):
        // the parsed string has none.
        if (!text)
            return;
        Json message = Json::parse(text, text + length, nullptr, false);
        // Copied first, since FromParams is also given m_frame to fill and its input should not be
        // a part of its output.
        std::string sessionId = m_frame.sessionId;
        if (!ScreencastFrameReader::FromParams(JsonFields::Object(message, "params"), sessionId, m_frame, base64)
            || !ScreencastFrameReader::Decode(base64, m_frame))
            return;
    }
    m_frames(m_frame);
}

void DevToolsClient::OnDropped(std::string_view head, size_t length)
{
    LOG(WARNING) << "engine: dropped a message of " << length
                 << " bytes from the browser, over the bound for its kind (" << m_framer.BoundFor(head)
                 << "): " << head.substr(0, 48);
    // A reply that was too long still ends its command, as an error.
    constexpr std::string_view kReply = R"({"id":)";
    if (head.substr(0, kReply.size()) != kReply)
        return;
    // Twelve characters hold any int, and atoi stops at the first non-digit: from 42,"result": it
    // reads 42. Without digits it gives 0, which matches no entry because ids start at 1.
    int id = std::atoi(std::string(head.substr(kReply.size(), 12)).c_str());
    Pending pending;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_pending.find(id);
        if (it == m_pending.end())
            return;
        pending = std::move(it->second);
        m_pending.erase(it);
    }
    Deliver(std::move(pending), DevToolsReply { false, Json(), "reply too long" });
}

void DevToolsClient::HandleParsed(const char* text, size_t length)
{
    // A reply nobody waits for (to a command sent without a callback, or
    // timed out) is dropped unparsed: Chromium writes the id first.
    if (std::optional<int> id = LeadingReplyId(std::string_view(text, length))) {
        // Only a look: the entry stays until the message has parsed, and the lock is released
        // first so that a long parse does not hold up senders.
        std::lock_guard lock(m_mutex);
        if (m_pending.find(*id) == m_pending.end())
            return;
    }
    Json message = Json::parse(text, text + length, nullptr, false);
    // Parsing runs without exceptions; malformed text yields a discarded value, which is not an
    // object and ends here.
    if (!message.is_object())
        return;
    const Json* idField = JsonFields::Field(message, "id");
    if (idField && JsonFields::IsInt(*idField)) {
        int id = idField->get<int>();
        Pending pending;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_pending.find(id);
            if (it == m_pending.end())
                return; // timed out already
            pending = std::move(it->second);
            m_pending.erase(it);
        }
        DevToolsReply reply;
        if (JsonFields::Has(message, "error")) {
            reply.error = JsonFields::Text(JsonFields::Object(message, "error"), "message", "error");
        } else {
            reply.ok = true;
            // A missing result becomes null through operator[] and then an empty object, so a
            // callback with ok set can look up fields without checking the type.
            reply.result = std::move(message["result"]);
            if (!reply.result.is_object())
                reply.result = Json::object();
        }
        Deliver(std::move(pending), std::move(reply));
        return;
    }
    std::string method = JsonFields::Text(message, "method");
    if (method.empty())
        return;
    std::string sessionId = JsonFields::Text(message, "sessionId");
    Json params = std::move(message["params"]);
    if (!params.is_object())
        params = Json::object();
    // Reached by frames that ReadFast did not recognise. One whose fields cannot be read is
    // dropped here and does not go on to the event sink.
    if (m_frames && method == ScreencastFrameReader::kMethod) {
        std::string_view base64;
        if (ScreencastFrameReader::FromParams(params, sessionId, m_frame, base64))
            DeliverFrame(base64, nullptr, 0);
        return;
    }
    if (m_events)
        m_events(sessionId, method, std::move(params));
}

void DevToolsClient::ReaderLoop()
{
    for (;;) {
        // -1 lets poll wait without limit, which is right while no command has a deadline. A
        // command sent during that wait writes to the wake pipe, and the next turn works out a new
        // time-out.
        int timeoutMs = -1;
        std::vector<Pending> expired;
        {
            std::lock_guard lock(m_mutex);
            auto now = Clock::now();
            for (auto it = m_pending.begin(); it != m_pending.end();) {
                if (it->second.deadline <= now) {
                    expired.push_back(std::move(it->second));
                    it = m_pending.erase(it);
                } else {
                    // Rounded up: with 0.4 ms left, rounding down would give 0 and spin the loop
                    // until the deadline, while 1 wakes it just after.
                    auto left
                        = std::chrono::ceil<std::chrono::milliseconds>(it->second.deadline - now).count();
                    if (timeoutMs < 0 || left < timeoutMs)
                        timeoutMs = static_cast<int>(left);
                    ++it;
                }
            }
        }
        // Delivered after the lock is released, as in FailAll. A reply that comes later finds no
        // entry and is dropped.
        for (Pending& p : expired)
            Deliver(std::move(p), DevToolsReply { false, Json(), "timeout" });

        pollfd fds[2] = { { m_process.ReplyFd(), POLLIN, 0 }, { m_wakeFd[0], POLLIN, 0 } };
        // Without a wake pipe only the first entry is polled; the second keeps its zero revents,
        // so the test below still holds.
        int ready = poll(fds, m_wakeFd[0] >= 0 ? 2 : 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            // Takes all waiting bytes at once: one new pass over the deadlines serves any number
            // of wake-ups.
            while (read(m_wakeFd[0], drain, sizeof drain) > 0) { }
        }
        // A hang-up leads to a read as well: what the pipe still holds comes first, and the 0
        // after it ends the loop.
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // Reads straight into the framer's buffer. Commit then passes on the messages that are
        // complete, on this thread, through OnMessage and OnDropped.
        ssize_t n = read(m_process.ReplyFd(), m_framer.Room(kReadBytes), kReadBytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        m_framer.Commit(static_cast<size_t>(n), *this);
    }
    // Waiting commands fail before the closed sink hears of the end, so a thread blocked in
    // SendAndWait is released first.
    FailAll("browser gone");
    if (m_closed)
        m_closed();
}

void DevToolsClient::Stop(int graceMs)
{
    // Makes a second call, or one without a running reader, return at once. Stop must not be
    // called from a sink on the reader thread, because a thread cannot join itself.
    if (!m_reader.joinable())
        return;
    bool running;
    {
        std::lock_guard lock(m_mutex);
        running = !m_gone;
    }
    // Has to precede setting m_gone, after which Enqueue refuses every command. No callback is
    // given, as the process's end is the answer.
    if (running && graceMs > 0)
        Send("Browser.close", Json::object(), {}, {}, TID_UI, graceMs);
    {
        std::lock_guard lock(m_mutex);
        m_gone = true;
    }
    // The process's end closes its reply pipe, which ends the reader.
    {
        std::lock_guard lock(m_writeMutex);
        m_process.Terminate(graceMs);
    }
    m_reader.join();
    // Closed only after the join: the reader polls and reads this descriptor, and a number closed
    // earlier could already belong to another file.
    m_process.CloseReplyPipe();
}
