// The engine UI thread's pump over the window layer: between tasks the
// thread waits for its window messages (X input, posted messages) or a
// wake-up, and dispatches every waiting message, each mouse message passing
// the thread's mouse hooks first (PeekMessageW calls them).
#pragma once

#include "platform/engine/EngineThread.h"
#include "platform/window/WinTypes.h"

class WindowMessagePump : public EngineThreadPump {
public:
    WindowMessagePump();
    ~WindowMessagePump() override;

    void Wait(int timeoutMs) override;
    void Wake() override;
    void Dispatch() override;

private:
    HANDLE m_wake;
};
