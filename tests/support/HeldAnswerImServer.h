// An X input-method server that behaves as fcitx5 can at its start: it
// holds its answer to the first request for its locales until another
// request reaches it. Its locales match none of a client's, so an XOpenIM
// that got them ends there (with no method) instead of going on to a
// protocol this stand-in does not serve. (A failure later in Xlib's opening,
// an unknown transport, frees the locale's name twice.) It lists itself in
// XIM_SERVERS on the root window while it lives and answers on a thread of
// its own connection.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

class HeldAnswerImServer {
public:
    // `name`: what XMODIFIERS names it, as in "@im=name".
    explicit HeldAnswerImServer(const std::string& name);
    ~HeldAnswerImServer();
    HeldAnswerImServer(const HeldAnswerImServer&) = delete;
    HeldAnswerImServer& operator=(const HeldAnswerImServer&) = delete;

    bool Running() const { return m_display != nullptr; }
    // The held answer went out, after another request came.
    bool Released() const { return m_released; }

private:
    void Serve();
    void Answer(const XSelectionRequestEvent& request);

    Display* m_display = nullptr;
    Window m_window = 0;
    Atom m_selection = 0;
    Atom m_locales = 0;
    std::optional<XSelectionRequestEvent> m_held;
    bool m_heldOnce = false;
    std::atomic<bool> m_released { false };
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};
