// The process's one channel endpoint to the main client. Start-up sets it;
// the finish command and shutdown release it; every event reads it from
// whatever thread sends. It lives here, below both the process shell and the
// browser manager, so that neither has to reach into the other.
#pragma once

#include "channel/IVDPC.h"

#include <atomic>

class CMainClientEndpoint {
public:
    static void Set(vanduProcClient::IVDPC* pEndpoint);
    static vanduProcClient::IVDPC* Get();
    // Releases the endpoint and clears the pointer; a second call finds it
    // cleared and does nothing, so the channel is released exactly once.
    static void Release();

private:
    static std::atomic<vanduProcClient::IVDPC*> s_pEndpoint;
};
