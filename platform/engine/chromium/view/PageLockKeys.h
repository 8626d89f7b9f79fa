// What the page's documents know of Caps Lock and Num Lock. DevTools input
// carries no lock state, so the renderer script of every document and frame
// keeps its own copy (LockKeysScript). This tells every script context of
// the page the locks of the input being handled whenever they change, and a
// new context the locks that are on, through the view's InputGate: the
// input that follows waits until each context has run the change, so a key
// never reaches the page ahead of the state it depends on. Engine UI thread.
#pragma once

#include <cstdint>
#include <vector>

class ChromiumBrowser;
class InputGate;

class PageLockKeys {
public:
    PageLockKeys(ChromiumBrowser* browser, InputGate& gate);

    // The locks (EVENTFLAG_CAPS_LOCK_ON, EVENTFLAG_NUM_LOCK_ON; other bits
    // are ignored) as of the input about to go to the page.
    void Note(uint32_t flags);
    // A new document's or frame's script context: its script starts with
    // both locks off.
    void NewContext(int contextId);
    // The lock bits of the window message being handled (GetKeyState).
    static uint32_t OfMessage();

private:
    void Tell(const std::vector<int>& contexts);

    ChromiumBrowser* m_browser;
    InputGate& m_gate;
    uint32_t m_locks = 0; // as the page's contexts know them
};
