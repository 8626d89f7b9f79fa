// Serves the process's clipboard text as X's CLIPBOARD selection from a
// thread of its own, with its own connection and an unmapped 1x1 window, so
// other programs can paste while the process lives. Answers TARGETS,
// TIMESTAMP, UTF8_STRING, TEXT (as UTF-8) and STRING (Latin-1, other
// characters as '?'); refuses everything else and texts too big for one
// property (no INCR transfers). Another owner taking the selection ends the
// service until the next Publish.
#pragma once

#include <X11/Xlib.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace winx {

class ClipboardServer {
public:
    static ClipboardServer& Instance();

    // Makes `utf8` the clipboard text (none: the clipboard is empty but
    // ours) and returns once the selection is ours, so that other programs
    // paste the new text from then on. False when there is no X display or
    // the selection could not be taken.
    bool Publish(std::optional<std::string> utf8);

private:
    ClipboardServer() = default;
    bool Start();
    void Run();
    void TakeOwnership();
    void Answer(const XSelectionRequestEvent& request);
    bool WriteTarget(const XSelectionRequestEvent& request, Atom property);

    std::mutex m_lock;
    bool m_started = false;
    bool m_hasNews = false;
    unsigned long m_published = 0; // texts handed over
    unsigned long m_served = 0; // texts the thread has taken ownership for
    bool m_lastOwned = false; // whether the last ownership attempt worked
    std::condition_variable m_servedChanged;
    std::optional<std::string> m_news; // handed over by Publish

    // Used on the server thread only.
    Display* m_display = nullptr;
    Window m_window = 0;
    int m_wakeFd = -1;
    std::optional<std::string> m_text;
    bool m_owner = false;
    Time m_ownedSince = CurrentTime;
    Atom m_clipboard = None, m_targets = None, m_timestamp = None, m_utf8 = None, m_textAtom = None,
         m_multiple = None;
};

} // namespace winx
