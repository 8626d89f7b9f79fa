// Cuts the browser's reply pipe into its NUL-ended messages. Bytes are read
// straight into the framer's buffer (Room, then Commit); the scan for the
// NUL resumes where the last one stopped, so a message that arrives in many
// reads is scanned once. A message longer than the bound of its kind (page
// calls have a small one, everything else a generous one) is dropped as it
// arrives: its bytes are skipped up to its NUL and never kept whole.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

class MessageFramer {
public:
    struct Bounds {
        size_t pageCall; // Runtime.bindingCalled and the page's console events
        size_t other;
    };
    class Sink {
    public:
        virtual ~Sink() = default;
        // One whole message without its NUL. The text may be changed in place;
        // it is valid only during the call.
        virtual void OnMessage(char* text, size_t length) = 0;
        // A message over its bound: its first bytes and its whole length.
        virtual void OnDropped(std::string_view head, size_t length) = 0;
    };

    explicit MessageFramer(Bounds bounds);
    ~MessageFramer();
    MessageFramer(const MessageFramer&) = delete;
    MessageFramer& operator=(const MessageFramer&) = delete;

    // Space for at least want bytes after what is buffered.
    char* Room(size_t want);
    // n bytes were written at Room(); whole messages go to sink.
    void Commit(size_t n, Sink& sink);
    // Room and Commit in one, for bytes that are elsewhere.
    void Feed(const char* data, size_t n, Sink& sink);
    // The bound of a message that begins with head (at least its first 64
    // bytes, or all of it when shorter).
    size_t BoundFor(std::string_view head) const;
    size_t Buffered() const { return m_end - m_start; }

    static constexpr size_t kHeadBytes = 64;

private:
    void Skip(size_t from, Sink& sink);
    void Compact();

    const Bounds m_bounds;
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity = 0;
    size_t m_start = 0; // the message being read begins here
    size_t m_scanned = 0; // no NUL in [m_start, m_scanned)
    size_t m_end = 0;
    size_t m_bound = 0; // of the message being read, once its head is in
    // Dropping a message: its head and how many bytes of it went by.
    bool m_dropping = false;
    char m_head[kHeadBytes] = {};
    size_t m_headLength = 0;
    size_t m_dropped = 0;
};
