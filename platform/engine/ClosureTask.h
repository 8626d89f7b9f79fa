// A CefTask that runs a function.
#pragma once

#include "platform/engine/CefTask.h"

// Adapts a std::function to CefTask; the closure is kept after Execute, so its captures live as
// long as the task.
class ClosureTask : public CefTask {
public:
    explicit ClosureTask(std::function<void()> closure)
        : m_closure(std::move(closure))
    {
    }
    void Execute() override
    {
        // Calling an empty std::function throws, so an empty closure does nothing instead.
        if (m_closure)
            m_closure();
    }

private:
    std::function<void()> m_closure;
    IMPLEMENT_REFCOUNTING(ClosureTask);
};
