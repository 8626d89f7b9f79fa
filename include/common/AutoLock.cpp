/*
 * Ties holding a borrowed mutex to an object's lifetime.
 */
#include "common/AutoLock.h"

#include "common/MyMutex.h"

CAutoLock::CAutoLock(CMyMutex* pMutex)
    : m_pMutex(pMutex)
{
    m_pMutex->Lock();
}

CAutoLock::~CAutoLock()
{
    // The mutex must still exist here.
    m_pMutex->Unlock();
}
