// CProcCallbackThread is the endpoint's callback thread: it waits on the
// callback queue and hands each record, oldest first, to the user's
// IVDPCCallBack::OnRecv without holding any lock of the library.
#pragma once

#include "common/EasyThread.h"

class CProcProxyManager;
class CallbackQueue;

class CProcCallbackThread : public CEasyThread {
public:
    CProcCallbackThread(CProcProxyManager& endpoint, CallbackQueue& queue);
    ~CProcCallbackThread() override;

protected:
    int OnThreadStart() override;
    void ThreadMain() override;
    void OnThreadEnd() override { }

private:
    CProcProxyManager& m_endpoint;
    CallbackQueue& m_queue;
};
