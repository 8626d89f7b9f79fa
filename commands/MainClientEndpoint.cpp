/*
 * Holds the endpoint in one atomic pointer; Release swaps in null before it releases, so of two
 * simultaneous callers just one gets the pointer.
 */
#include "commands/MainClientEndpoint.h"

std::atomic<vanduProcClient::IVDPC*> CMainClientEndpoint::s_pEndpoint { nullptr };

void CMainClientEndpoint::Set(vanduProcClient::IVDPC* pEndpoint)
{
    s_pEndpoint.store(pEndpoint);
}

vanduProcClient::IVDPC* CMainClientEndpoint::Get()
{
    return s_pEndpoint.load();
}

void CMainClientEndpoint::Release()
{
    if (vanduProcClient::IVDPC* pEndpoint = s_pEndpoint.exchange(nullptr))
        pEndpoint->Release();
}
