// When a browser's window needs a lossless capture of its page instead of
// the screencast's JPEG frames:
//  - still: once the picture has not changed for the quiet time (about
//    150 ms), one capture, so that static text shows the engine's exact
//    pixels; nothing while frames keep coming;
//  - resized: at once after the view's size changed, because Chromium does
//    not always send a frame after a new viewport; a frame at the new size
//    that comes first makes it unneeded.
// One capture at a time. A capture is drawn only when no newer picture came
// while it was on its way and it has the view's current size. A capture at
// another size (the renderer has not laid the page out anew yet) is followed
// by the next, at once the first time, then after a pause that doubles each
// time; after ten such captures
// the resize stops asking (a size the engine will not take must not keep it
// capturing). Pure bookkeeping: the caller passes the time, sends the
// captures and draws.
#pragma once

#include <chrono>

class CaptureSchedule {
public:
    using Clock = std::chrono::steady_clock;

    explicit CaptureSchedule(Clock::duration quiet = std::chrono::milliseconds(150));

    // The view's size (set before the first frame; no capture for it).
    void SetViewSize(int width, int height);
    // The view's size changed: a capture is due until a picture of that
    // size is shown.
    void Resized(int width, int height);
    // A screencast frame changed the picture (the caller drops frames equal
    // to the one before).
    void FrameShown(Clock::time_point now, int width, int height);

    // What to do at `now`: capture now, look again at `at`, or nothing
    // (wait for a frame or for the capture on its way).
    struct Next {
        enum Kind { Nothing, CaptureNow, WakeAt } kind = Nothing;
        Clock::time_point at {};
    };
    Next Decide(Clock::time_point now) const;

    // A capture was sent; its ticket.
    unsigned CaptureSent();
    // Capture `ticket` came back at `now` with a width x height picture:
    // whether to draw it (then the window shows a lossless picture).
    bool CaptureArrived(unsigned ticket, int width, int height, Clock::time_point now);
    // Capture `ticket` failed (a page between documents refuses it): the
    // next try waits for the quiet time.
    void CaptureFailed(unsigned ticket, Clock::time_point now);
    // The page's renderer was replaced (after a crash): a capture on its way
    // gets no answer before its command times out, so it is given up now and
    // the next try waits for the quiet time.
    void CaptureLost(Clock::time_point now);

private:
    const Clock::duration m_quiet;
    int m_viewWidth = 0;
    int m_viewHeight = 0;
    bool m_resizePending = false;
    bool m_anyFrame = false;
    bool m_settled = false; // no capture until the picture changes (the window shows one of it)
    Clock::time_point m_lastChange {};
    Clock::time_point m_retryAt {};
    unsigned m_pictures = 0; // pictures shown from frames, counted
    unsigned m_tickets = 0;
    unsigned m_inFlight = 0; // ticket of the capture on its way, 0 for none
    unsigned m_picturesAtSend = 0;
    int m_sizeMisses = 0; // captures at another size since the resize
};
