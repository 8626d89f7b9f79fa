// Joins one browser's engine clipboard to the desktop's X selections. What
// the page copied or the person selected (reported by the page side of the
// bridge) becomes the layer's CLIPBOARD or PRIMARY. Before a paste reaches
// the page (Ctrl+V, Ctrl+Shift+V, Shift+Insert, the middle button) it takes
// the text of whoever owns the selection now, on a thread of its own with a
// bounded wait; the browser's input waits meanwhile, in order, so the paste
// sees the desktop's text and later keys stay behind it. The read waits
// until the page has handled the input before the paste and has run what
// that input set going (a copy reports itself from the page's copy event or
// a moment later), so a paste right after a copy the page was slow over
// pastes that copy, not the desktop's older text. CLIPBOARD text is
// put on the engine's clipboard, so the page gets a real paste event;
// PRIMARY text goes to the page side, which pastes it in place of the
// engine's own selection when the middle click pastes. Engine UI thread.
#pragma once

#include "platform/engine/chromium/DevToolsClient.h"
#include "platform/window/SelectionText.h"

#include <chrono>
#include <deque>
#include <optional>
#include <string>

class ChromiumBrowser;
class PageCall;

class ClipboardBridge {
public:
    explicit ClipboardBridge(ChromiumBrowser& browser);

    // Sends one Input.* command of the browser's session, or holds it until
    // the paste it belongs after is ready.
    void Route(const std::string& method, Json params, DevToolsClient::ReplyCallback callback,
        CefThreadId replyThread);
    // A {k: "clip"} page call: the page copied, or the person selected.
    void OnPageReport(const PageCall& call);
    // The desktop's text of `which` (none when there is none) has been read.
    void OnRead(winx::XSelection which, std::optional<std::string> text);

    // How long a paste waits for the selection's owner.
    static constexpr std::chrono::milliseconds kReadTimeout { 1000 };
    // How long a paste waits for the page to answer the input before it.
    static constexpr int kInputWaitMs = 1000;

private:
    struct Held {
        std::string method;
        Json params;
        DevToolsClient::ReplyCallback callback;
        CefThreadId replyThread;
    };

    static std::optional<winx::XSelection> PasteOf(const Held& command);
    // Sends what is held, up to the next paste, which waits for the page
    // to settle and then starts its read.
    void SendHeld();
    void Send(Held command);
    // An input command sent earlier has been answered (or timed out).
    void InputAnswered();
    // The page has answered the input before the paste, or it is too late
    // for that; `wait` tells which wait a time-out belongs to.
    void StopWaitingForInput(uint64_t wait);
    // Lets the page's timers that the input set going run, then reads.
    void Settle(winx::XSelection which);
    // The read (and fill) of the first held paste is done: it goes now.
    void Flush();
    void StartRead(winx::XSelection which);

    ChromiumBrowser& m_browser;
    bool m_waiting = false; // a paste is under way: input is held
    std::deque<Held> m_held;
    int m_inputOut = 0; // input sent, not answered yet
    // The paste first in line, while it waits for m_inputOut to reach 0.
    std::optional<winx::XSelection> m_pasteAfterInput;
    uint64_t m_inputWaits = 0;
};
