// CMyMutex: a recursive lock that notices an abandoned owner. It is a robust
// recursive POSIX mutex: the owning thread may lock it again and must unlock it
// as often; when a thread ends while holding it, the next Lock takes it over
// and says so. Problems are reported only as short CP936 lines on standard
// output, never to the caller.
#pragma once

#include <pthread.h>

class CMyMutex {
public:
    CMyMutex();
    virtual ~CMyMutex();
    CMyMutex(const CMyMutex&) = delete;
    CMyMutex& operator=(const CMyMutex&) = delete;

    void Lock();
    // A failure (the caller does not own the lock) is ignored.
    void Unlock();

private:
    pthread_mutex_t* m_hMutex; // null when creation failed
};
