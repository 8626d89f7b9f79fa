#include "channel/IVDPC.h"
#include "channel/ProcProxyManager.h"

#include <new>

extern "C" __attribute__((visibility("default"))) vanduProcClient::IVDPC* getInstance()
{
    // Created on the first call and never deleted: the threads of the endpoint
    // may outlive every other object of the process.
    static CProcProxyManager* pEndpoint = new (std::nothrow) CProcProxyManager();
    return pEndpoint;
}
