// Keeps a browser's input and the changes of the page's own state that
// input depends on (the page learning that its window got the keyboard, or
// each of its documents that Caps Lock went on) in one order. Chromium runs
// Runtime.evaluate and input events on separate paths and lets either
// overtake the other under load, so nothing passes what came before it: input
// given after a change waits until the change has run in the page (its
// reply), and a change given after input waits until the page has handled
// that input (Chromium answers an Input.* command once the page's handlers
// ran), so each event sees the state of its own moment even when changes
// come faster than the page. Input after input, and a change after a change,
// go at once. A busy page answers a change late, and its input would wait
// in the page anyway, so input waits long for a change; only a page that
// cannot answer lets it go: at once when its renderer is gone, else after
// the commands' time-out. A change waits for the input before it at most a
// second, so that input Chromium is slow to answer (or never answers) holds
// nothing up for long. Engine UI thread.
#pragma once

#include "platform/engine/chromium/DevToolsClient.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class ChromiumBrowser;

class InputGate {
public:
    static constexpr int kTimeoutMs = 10000;
    static constexpr int kInputWaitMs = 1000; // of a change behind input

    explicit InputGate(ChromiumBrowser* browser);
    ~InputGate();
    InputGate(const InputGate&) = delete;
    InputGate& operator=(const InputGate&) = delete;

    // An Input.* command for the page.
    void Send(const std::string& method, Json params);
    // Runs the script in a script context of the page (0: the main
    // document's) in its turn.
    void Change(const std::string& expression, int contextId = 0);
    // The page's renderer or target is gone: what is under way gets no
    // answer, and what waits goes on.
    void PageLost();

private:
    struct Command {
        bool change = false; // a Runtime.evaluate, else input
        std::string method;
        Json params;
    };
    void Pump();
    void Dispatch(Command command);
    void Answered(bool change, const DevToolsReply& reply);
    // The change first in line stops waiting for the input before it.
    void StopWaitingForInput(uint64_t wait);

    ChromiumBrowser* m_browser;
    std::deque<Command> m_waiting;
    int m_changesOut = 0; // sent, not answered yet
    int m_inputOut = 0;
    uint64_t m_epoch = 0; // answers of an earlier epoch no longer count
    uint64_t m_inputEpoch = 0; // the same for input answers alone
    bool m_waitingForInput = false; // a change is first in line behind input
    uint64_t m_inputWaits = 0; // which such wait the time-out is for
    std::shared_ptr<InputGate*> m_self; // what replies find, null once gone
};
