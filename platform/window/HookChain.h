// The process's WH_MOUSE hooks, by target thread. A hook may be installed
// and removed from any thread; it runs on its target thread while that
// thread takes a mouse message from its queue.
#pragma once

#include "platform/window/WinTypes.h"

#include <memory>
#include <mutex>
#include <vector>

namespace winx {

class HookChain {
public:
    static HookChain& Instance();

    HHOOK Add(HOOKPROC proc, DWORD threadId);
    bool Remove(HHOOK hook);
    // Runs the calling thread's hooks for one removed mouse message; true
    // when a hook asked to discard it.
    bool RunMouseHooks(DWORD threadId, const MSG& msg);
    // The hook after `current` in the chain being run on this thread.
    LRESULT CallNext(HHOOK current, int code, WPARAM wParam, LPARAM lParam);

private:
    struct Hook {
        HOOKPROC proc;
        DWORD threadId; // 0: every thread
    };
    using Chain = std::vector<std::shared_ptr<Hook>>;
    static LRESULT CallFrom(const Chain& chain, size_t index, int code, WPARAM wParam, LPARAM lParam);

    std::mutex m_lock;
    Chain m_hooks; // newest first
};

} // namespace winx
