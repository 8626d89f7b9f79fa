/*
 * Holds the last lock state seen and passes it on as a script call through the gate: to the known
 * contexts on a change, to a single context when it is new.
 */
#include "platform/engine/chromium/view/PageLockKeys.h"

#include "platform/engine/CefClient.h"
#include "platform/engine/chromium/ChromiumBrowser.h"
#include "platform/engine/chromium/RendererScript.h"
#include "platform/engine/chromium/view/InputGate.h"
#include "platform/engine/chromium/view/LockKeysScript.h"
#include "platform/window/WinApi.h"

namespace {

constexpr uint32_t kLockBits = EVENTFLAG_CAPS_LOCK_ON | EVENTFLAG_NUM_LOCK_ON;

} // namespace

PageLockKeys::PageLockKeys(ChromiumBrowser* browser, InputGate& gate)
    : m_browser(browser)
    , m_gate(gate)
{
}

void PageLockKeys::Note(uint32_t flags)
{
    // Masked before the comparison, so a change of Shift alone tells the contexts nothing.
    flags &= kLockBits;
    if (flags == m_locks)
        return;
    // Stored before the call, because Tell builds its arguments from m_locks.
    m_locks = flags;
    Tell(m_browser->ScriptContexts());
}

void PageLockKeys::NewContext(int contextId)
{
    // With both locks off a new script's starting state is already right, so no call is queued.
    if (m_locks != 0)
        Tell({ contextId });
}

uint32_t PageLockKeys::OfMessage()
{
    return ((GetKeyState(VK_CAPITAL) & 1) ? uint32_t { EVENTFLAG_CAPS_LOCK_ON } : 0u)
        | ((GetKeyState(VK_NUMLOCK) & 1) ? uint32_t { EVENTFLAG_NUM_LOCK_ON } : 0u);
}

void PageLockKeys::Tell(const std::vector<int>& contexts)
{
    std::string call = RendererScript::ReceiveCall(LockKeysScript::kSetName,
        Json::array({ (m_locks & EVENTFLAG_CAPS_LOCK_ON) != 0, (m_locks & EVENTFLAG_NUM_LOCK_ON) != 0 }));
    if (contexts.empty()) {
        m_gate.Change(call); // before the first context is known: the main document
        return;
    }
    for (int context : contexts)
        m_gate.Change(call, context);
}
