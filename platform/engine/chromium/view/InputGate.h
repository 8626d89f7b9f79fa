// Keeps a browser's input behind a change of the page's own state that the
// input depends on (the page learning that its window got the keyboard, or
// each of its documents that Caps Lock went on). Chromium runs
// Runtime.evaluate and input events on separate paths and lets input
// overtake under load, so input given after such a change waits, in order,
// until the change has run in the page (its reply). A busy page answers
// late, and its input would wait in the page anyway, so the wait is long;
// only a page that cannot answer lets the input go: at once when its
// renderer crashed, else after the time-out. Input with nothing to wait for
// goes at once. Engine UI thread.
#pragma once

#include "platform/engine/chromium/DevToolsClient.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

class ChromiumBrowser;

class InputGate {
public:
    static constexpr int kChangeTimeoutMs = 10000;

    explicit InputGate(ChromiumBrowser* browser);
    ~InputGate();
    InputGate(const InputGate&) = delete;
    InputGate& operator=(const InputGate&) = delete;

    // An Input.* command for the page.
    void Send(const std::string& method, Json params);
    // Runs the script in a script context of the page (0: the main
    // document's); input from now on waits for it.
    void Change(const std::string& expression, int contextId = 0);
    // The page's renderer is gone: the changes under way get no answer, and
    // the input behind them goes on.
    void PageLost();

private:
    void Done();
    void Release();

    ChromiumBrowser* m_browser;
    int m_pending = 0;
    uint64_t m_epoch = 0; // changes of an earlier epoch no longer count
    std::deque<std::pair<std::string, Json>> m_held;
    std::shared_ptr<InputGate*> m_self; // what replies find, null once gone
};
