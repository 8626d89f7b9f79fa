// The two engine threads of the running engine, as CefPostTask and
// CefCurrentlyOn find them. Started by CefInitialize, stopped by
// CefShutdown.
#pragma once

#include "platform/engine/EngineThread.h"

#include <memory>
#include <shared_mutex>

class EngineThreads {
public:
    static EngineThreads& Instance();

    void Start(std::function<std::unique_ptr<EngineThreadPump>()> uiPumpFactory);
    // Stops the IO thread, then the UI thread.
    void Stop();
    bool Post(CefThreadId id, CefRefPtr<CefTask> task, int64_t delayMs);
    bool IsOn(CefThreadId id);
    bool IsRunning();

private:
    std::shared_mutex m_mutex;
    std::unique_ptr<EngineThread> m_ui;
    std::unique_ptr<EngineThread> m_io;
};
