/*
 * Send and Change queue commands in m_waiting, and Pump sends from the front until the first one
 * must wait for answers of the other kind. Dispatch counts what it sends, and Answered lowers the
 * count and pumps again. The epochs let counts be set to zero while answers are still due.
 */
#include "platform/engine/chromium/view/InputGate.h"

#include "platform/engine/chromium/ChromiumBrowser.h"
#include "platform/engine/chromium/ChromiumEngine.h"

#include <glog/logging.h>

InputGate::InputGate(ChromiumBrowser* browser)
    : m_browser(browser)
    , m_self(std::make_shared<InputGate*>(this))
{
}

InputGate::~InputGate()
{
    *m_self = nullptr;
}

void InputGate::Send(const std::string& method, Json params)
{
    m_waiting.push_back({ false, method, std::move(params) });
    Pump();
}

void InputGate::Change(const std::string& expression, int contextId)
{
    Json params = { { "expression", expression } };
    if (contextId != 0)
        params["contextId"] = contextId;
    m_waiting.push_back({ true, "Runtime.evaluate", std::move(params) });
    Pump();
}

void InputGate::PageLost()
{
    ++m_epoch;
    ++m_inputEpoch;
    m_changesOut = 0;
    m_inputOut = 0;
    Pump();
}

// Given input A, change B, input C: A goes at once, B waits while m_inputOut is 1, and C stays
// behind B. A's answer sends B, and B's answer sends C.
void InputGate::Pump()
{
    while (!m_waiting.empty()) {
        const bool change = m_waiting.front().change;
        if (change && m_inputOut > 0) {
            if (!m_waitingForInput) {
                m_waitingForInput = true;
                std::weak_ptr<InputGate*> self = m_self;
                // The number ties the timer to this wait: if the change has gone and another now
                // waits, the old timer finds a different m_inputWaits and does nothing.
                CefPostDelayedTask(TID_UI, CefCreateClosureTask([self, wait = ++m_inputWaits] {
                    if (auto gate = self.lock(); gate && *gate)
                        (*gate)->StopWaitingForInput(wait);
                }), kInputWaitMs);
            }
            return;
        }
        if (!change && m_changesOut > 0)
            return;
        if (change)
            m_waitingForInput = false;
        Command command = std::move(m_waiting.front());
        m_waiting.pop_front();
        Dispatch(std::move(command));
    }
}

void InputGate::StopWaitingForInput(uint64_t wait)
{
    if (!m_waitingForInput || wait != m_inputWaits)
        return;
    // The input sent so far no longer counts: its late answers are dropped.
    ++m_inputEpoch;
    m_inputOut = 0;
    Pump();
}

void InputGate::Dispatch(Command command)
{
    const bool change = command.change;
    if (change && m_browser->SessionId().empty()) {
        // Not attached yet: the change waits in the browser's own queue,
        // ahead of any input that follows it there.
        m_browser->Command(command.method, std::move(command.params));
        return;
    }
    // Only commands with a reply callback are counted; counting the change above would hold later
    // input with no answer to release it.
    ++(change ? m_changesOut : m_inputOut);
    std::weak_ptr<InputGate*> self = m_self;
    DevToolsClient::ReplyCallback answered
        = [self, change, epoch = m_epoch, inputEpoch = m_inputEpoch](const DevToolsReply& reply) {
              auto gate = self.lock();
              // Without the epoch test, a late answer after PageLost would take a zeroed count to
              // -1.
              if (gate && *gate && epoch == (*gate)->m_epoch && (change || inputEpoch == (*gate)->m_inputEpoch))
                  (*gate)->Answered(change, reply);
          };
    if (change)
        ChromiumEngine::Instance().Send(
            command.method, std::move(command.params), m_browser->SessionId(), std::move(answered), TID_UI, kTimeoutMs);
    else
        m_browser->Command(command.method, std::move(command.params), std::move(answered));
}

void InputGate::Answered(bool change, const DevToolsReply& reply)
{
    if (reply.error == "timeout")
        LOG(WARNING) << "engine: the page did not answer " << (change ? "a change of its state" : "its input")
                     << " within " << kTimeoutMs << " ms; what waits behind it goes on";
    // A failed command counts as answered too, so an error does not block the queue.
    --(change ? m_changesOut : m_inputOut);
    Pump();
}
