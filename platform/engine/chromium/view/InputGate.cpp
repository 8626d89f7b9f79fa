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
    if (m_pending > 0)
        m_held.emplace_back(method, std::move(params));
    else
        m_browser->Command(method, std::move(params));
}

void InputGate::Change(const std::string& expression, int contextId)
{
    Json params = { { "expression", expression } };
    if (contextId != 0)
        params["contextId"] = contextId;
    if (m_browser->SessionId().empty()) {
        // Not attached yet: the command waits in the browser's own queue,
        // ahead of any input.
        m_browser->Command("Runtime.evaluate", std::move(params));
        return;
    }
    ++m_pending;
    std::weak_ptr<InputGate*> self = m_self;
    ChromiumEngine::Instance().Send(
        "Runtime.evaluate", std::move(params), m_browser->SessionId(),
        [self, epoch = m_epoch](const DevToolsReply& reply) {
            auto gate = self.lock();
            if (!gate || !*gate || epoch != (*gate)->m_epoch)
                return;
            if (reply.error == "timeout")
                LOG(WARNING) << "engine: the page did not confirm a change of its state within "
                             << kChangeTimeoutMs << " ms; its input goes on without waiting";
            (*gate)->Done();
        },
        TID_UI, kChangeTimeoutMs);
}

void InputGate::PageLost()
{
    if (m_pending == 0)
        return;
    ++m_epoch;
    Release();
}

void InputGate::Done()
{
    if (--m_pending > 0)
        return;
    Release();
}

void InputGate::Release()
{
    m_pending = 0;
    while (!m_held.empty()) {
        auto [method, params] = std::move(m_held.front());
        m_held.pop_front();
        m_browser->Command(method, std::move(params));
    }
}
