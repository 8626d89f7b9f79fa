// The engine's own threads and tasks posted to them.
//
// CefInitialize starts two threads of the engine: the UI thread (browsers,
// handler callbacks, the browsers' windows and their messages) and the IO
// thread (popup decisions, resource requests, providers, scheme handlers).
// Neither is the process's main thread. A task posted to a thread runs
// later on it, in posting order; tasks posted before CefInitialize or after
// CefShutdown are refused.
#pragma once

#include "platform/engine/CefBase.h"

#include <cstdint>
#include <functional>

enum CefThreadId : int {
    TID_UI = 0,
    TID_IO = 6,
};

class CefTask : public virtual CefBaseRefCounted {
public:
    virtual void Execute() = 0;
};

// False when the thread is not running (before CefInitialize, after
// CefShutdown, or an unknown id).
bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task);
bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64_t delay_ms);
bool CefCurrentlyOn(CefThreadId threadId);

// A task that runs a function; for posting a lambda.
CefRefPtr<CefTask> CefCreateClosureTask(std::function<void()> closure);
