/*
 * Keeps hook procedures and runs those that match a thread on a mouse message, newest first.
 * RunMouseHooks calls only the first; each procedure passes the message on through CallNext, which
 * finds its place in the chain left in t_runningChain. A nonzero result of the first makes
 * RunMouseHooks return true.
 */
#include "platform/window/HookChain.h"

#include <algorithm>

namespace winx {

namespace {

// The chain a hook procedure of this thread is running in, for CallNextHookEx.
thread_local const void* t_runningChain = nullptr;

} // namespace

HookChain& HookChain::Instance()
{
    static HookChain* chain = new HookChain;
    return *chain;
}

HHOOK HookChain::Add(HOOKPROC proc, DWORD threadId)
{
    auto hook = std::make_shared<Hook>(Hook { proc, threadId });
    std::lock_guard guard(m_lock);
    m_hooks.insert(m_hooks.begin(), hook);
    return reinterpret_cast<HHOOK>(hook.get());
}

bool HookChain::Remove(HHOOK handle)
{
    std::lock_guard guard(m_lock);
    // The handle is only compared, not dereferenced, so a stale one just yields false.
    auto found = std::find_if(m_hooks.begin(), m_hooks.end(),
        [handle](const auto& hook) { return reinterpret_cast<HHOOK>(hook.get()) == handle; });
    if (found == m_hooks.end())
        return false;
    m_hooks.erase(found);
    return true;
}

LRESULT HookChain::CallFrom(const Chain& chain, size_t index, int code, WPARAM wParam, LPARAM lParam)
{
    if (index >= chain.size())
        return 0;
    // Saved because a procedure may cause another run on this thread; its caller's chain must be
    // back afterwards.
    const void* outer = t_runningChain;
    t_runningChain = &chain;
    LRESULT result = chain[index]->proc(code, wParam, lParam);
    t_runningChain = outer;
    return result;
}

bool HookChain::RunMouseHooks(DWORD threadId, const MSG& msg)
{
    // The copy lets procedures run without m_lock, so they can add or remove hooks; a hook removed
    // meanwhile stays alive until the run ends.
    Chain chain;
    {
        std::lock_guard guard(m_lock);
        for (const auto& hook : m_hooks) {
            if (hook->threadId == 0 || hook->threadId == threadId)
                chain.push_back(hook);
        }
    }
    if (chain.empty())
        return false;
    MOUSEHOOKSTRUCT info { msg.pt, msg.hwnd, HTCLIENT, 0 };
    return CallFrom(chain, 0, HC_ACTION, msg.message, reinterpret_cast<LPARAM>(&info)) != 0;
}

LRESULT HookChain::CallNext(HHOOK current, int code, WPARAM wParam, LPARAM lParam)
{
    auto chain = static_cast<const Chain*>(t_runningChain);
    if (!chain)
        return 0;
    auto found = std::find_if(chain->begin(), chain->end(),
        [current](const auto& hook) { return reinterpret_cast<HHOOK>(hook.get()) == current; });
    // An unknown handle counts as the end of the chain, where CallFrom returns 0.
    size_t next = found == chain->end() ? chain->size() : static_cast<size_t>(found - chain->begin()) + 1;
    return CallFrom(*chain, next, code, wParam, lParam);
}

} // namespace winx
