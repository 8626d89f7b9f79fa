// CAutoLock: holds a CMyMutex for the span of a block (locks on construction,
// unlocks on destruction, also when the block is left by an exception).
#pragma once

class CMyMutex;

class CAutoLock {
public:
    explicit CAutoLock(CMyMutex* pMutex);
    virtual ~CAutoLock();
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CMyMutex* m_pMutex; // not owned
};
