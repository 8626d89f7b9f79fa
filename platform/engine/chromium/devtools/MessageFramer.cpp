/*
 * Holds one buffer in which [m_start, m_end) is the part not yet handed over. A caller writes at
 * Room and reports the count to Commit, which passes on each whole message, or starts dropping an
 * overlong one and leaves its remaining bytes to Skip. Compact moves the unfinished rest to the
 * front and gives back a grown buffer, so a pointer from Room must not be used after the next Room
 * or Commit.
 */
#include "platform/engine/chromium/devtools/MessageFramer.h"

#include <algorithm>
#include <cstring>

namespace {

// A buffer grown for one big message goes back to this size once it is read.
constexpr size_t kKeptCapacity = 4 << 20;

// Events whose size the page decides: calls of the page binding, and the
// console and exception reports Chromium sends while the Runtime domain is on.
constexpr std::string_view kPageSized[] = {
    "Runtime.bindingCalled",
    "Runtime.consoleAPICalled",
    "Runtime.exceptionThrown",
};

} // namespace

MessageFramer::MessageFramer(Bounds bounds)
    : m_bounds(bounds)
{
}

MessageFramer::~MessageFramer() = default;

size_t MessageFramer::BoundFor(std::string_view head) const
{
    constexpr std::string_view kEvent = R"({"method":")";
    if (head.substr(0, kEvent.size()) != kEvent)
        return m_bounds.other;
    head.remove_prefix(kEvent.size());
    std::string_view method = head.substr(0, head.find('"'));
    for (std::string_view pageSized : kPageSized)
        if (method == pageSized)
            return m_bounds.pageCall;
    return m_bounds.other;
}

char* MessageFramer::Room(size_t want)
{
    // Moving the rest to the front may free enough room without an allocation. Otherwise the
    // capacity doubles, or becomes m_end + want when that is more, as on the first call with
    // capacity 0.
    if (m_capacity - m_end < want)
        Compact();
    if (m_capacity - m_end < want) {
        size_t capacity = std::max(m_capacity * 2, m_end + want);
        auto grown = std::make_unique<char[]>(capacity);
        if (m_end > 0)
            std::memcpy(grown.get(), m_buffer.get(), m_end);
        m_buffer = std::move(grown);
        m_capacity = capacity;
    }
    return m_buffer.get() + m_end;
}

void MessageFramer::Feed(const char* data, size_t n, Sink& sink)
{
    if (n == 0)
        return;
    std::memcpy(Room(n), data, n);
    Commit(n, sink);
}

void MessageFramer::Skip(size_t from, Sink& sink)
{
    char* base = m_buffer.get();
    const char* nul = static_cast<const char*>(std::memchr(base + from, '\0', m_end - from));
    if (!nul) {
        // No NUL yet: the bytes are counted and forgotten, and m_dropping stays set for the next
        // read.
        m_dropped += m_end - from;
        m_start = m_scanned = m_end = 0;
        return;
    }
    m_dropped += static_cast<size_t>(nul - (base + from));
    m_dropping = false;
    sink.OnDropped(std::string_view(m_head, m_headLength), m_dropped);
    m_start = m_scanned = static_cast<size_t>(nul - base) + 1;
    m_bound = 0;
}

void MessageFramer::Commit(size_t n, Sink& sink)
{
    m_end += n;
    char* base = m_buffer.get();
    if (m_dropping) {
        Skip(m_start, sink);
        if (m_dropping)
            return;
    }
    while (m_scanned < m_end) {
        const char* nul = static_cast<const char*>(std::memchr(base + m_scanned, '\0', m_end - m_scanned));
        size_t length = (nul ? static_cast<size_t>(nul - base) : m_end) - m_start;
        // A bound of 0 means the kind is not known yet. It is settled once 64 bytes or the NUL are
        // in, so a name cut in half by a read is not taken for another kind.
        if (m_bound == 0 && (length >= kHeadBytes || nul))
            m_bound = BoundFor(std::string_view(base + m_start, std::min(length, kHeadBytes)));
        if (m_bound != 0 && length > m_bound) {
            m_headLength = std::min(length, kHeadBytes);
            // The head is copied out because the buffer is emptied below, while OnDropped may come
            // only in a later Commit.
            std::memcpy(m_head, base + m_start, m_headLength);
            if (nul) {
                sink.OnDropped(std::string_view(m_head, m_headLength), length);
                m_start = m_scanned = static_cast<size_t>(nul - base) + 1;
                m_bound = 0;
                continue;
            }
            m_dropping = true;
            m_dropped = length;
            m_start = m_scanned = m_end = 0;
            return;
        }
        if (!nul) {
            m_scanned = m_end;
            break;
        }
        m_bound = 0;
        sink.OnMessage(base + m_start, length);
        m_start = m_scanned = static_cast<size_t>(nul - base) + 1;
    }
    if (m_start == m_end)
        m_start = m_scanned = m_end = 0;
    // Compact shrinks under this same condition; less than half of the kept size is in use then,
    // so the rest fits.
    if (m_capacity > kKeptCapacity && m_end - m_start < kKeptCapacity / 2)
        Compact();
}

void MessageFramer::Compact()
{
    size_t left = m_end - m_start;
    if (m_capacity > kKeptCapacity && left < kKeptCapacity / 2) {
        auto kept = std::make_unique<char[]>(kKeptCapacity);
        if (left > 0)
            std::memcpy(kept.get(), m_buffer.get() + m_start, left);
        m_buffer = std::move(kept);
        m_capacity = kKeptCapacity;
    } else if (m_start > 0 && left > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_start, left);
    }
    // Shifted along with m_start, so bytes already searched are not searched again.
    m_scanned -= m_start;
    m_start = 0;
    m_end = left;
}
