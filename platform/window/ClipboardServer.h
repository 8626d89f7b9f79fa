// Serves the process's texts as X's CLIPBOARD and PRIMARY selections from a
// thread of its own, with its own connection and an unmapped 1x1 window, so
// other programs can paste while the process lives. Answers TARGETS,
// TIMESTAMP, UTF8_STRING, text/plain;charset=utf-8, TEXT (as UTF-8), STRING
// (Latin-1, other characters as '?') and text/html when the text came with
// markup; refuses everything else and texts too big for one property (no
// INCR transfers). Another owner taking a selection ends its service until
// the next Publish of it.
#pragma once

#include "platform/window/SelectionText.h"

#include <X11/Xlib.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace winx {

class ClipboardServer {
public:
    static ClipboardServer& Instance();

    // Makes `content` the text of `which` (none: the selection is empty but
    // ours) and returns once the selection is ours, so that other programs
    // paste the new text from then on. False when there is no X display or
    // the selection could not be taken within two seconds.
    bool Publish(XSelection which, std::optional<SelectionText> content);
    // The text we serve for `which` when `currentOwner`, the owner the X
    // server names now, is our window; else none. Lets the process paste its
    // own text without a trip through its own server thread.
    std::optional<SelectionText> OwnText(XSelection which, Window currentOwner);

private:
    struct Served {
        Atom atom = None;
        bool owner = false;
        Time ownedSince = CurrentTime;
        std::optional<SelectionText> content;
    };
    struct News {
        bool pending = false;
        std::optional<SelectionText> content;
    };

    ClipboardServer() = default;
    bool Start();
    void Run();
    void TakeNews();
    void TakeOwnership(Served& served);
    Served* Find(Atom selection);
    void Answer(const XSelectionRequestEvent& request);
    bool WriteTarget(const XSelectionRequestEvent& request, const Served& served, Atom property);

    std::mutex m_lock; // guards what follows up to the server-thread part
    bool m_started = false;
    News m_news[2];
    unsigned long m_published = 0; // texts handed over
    unsigned long m_served = 0; // texts the thread has taken ownership for
    bool m_lastOwned = false; // whether the last ownership attempt worked
    std::condition_variable m_servedChanged;
    std::optional<SelectionText> m_owned[2]; // what we serve while we own it, for OwnText

    // Used on the server thread only.
    Display* m_display = nullptr;
    Window m_window = 0; // set once before the thread starts
    int m_wakeFd = -1;
    Served m_selections[2];
    Atom m_targets = None, m_timestamp = None, m_utf8 = None, m_textAtom = None, m_plainUtf8 = None,
         m_html = None, m_multiple = None;
};

} // namespace winx
