#include "common/MyMutex.h"

#include "common/IconvConverter.h"
#include "common/TextConvert.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// The messages are the program's own narrow texts, in code page 936.
constexpr char MSG_HANDLE_EMPTY[] = "m_hMutex\xce\xaa\xbf\xd5"; // m_hMutex为空
constexpr char MSG_ABANDONED[] = "\xb7\xa2\xc9\xfa\xcb\xf8\xcb\xc0\xcf\xd6\xcf\xf3"; // 发生锁死现象
constexpr char MSG_WAIT_FAILED[] = "\xb7\xa2\xc9\xfa\xb4\xed\xce\xf3"; // 发生错误
constexpr char MSG_CLOSED[] = "m_hMutex\xb1\xbb\xb9\xd8\xb1\xd5"; // m_hMutex被关闭

// Console lines are written in the console's encoding, the ANSI code page.
// The converter is made for the line: a mutex may be destroyed at exit,
// after this thread's cached converters and the code page's name are gone.
void WriteConsoleLine(const char* text)
{
    static const std::string* codePage = new std::string(AnsiCodePage()); // never freed, see above
    CIconvConverter converter(*codePage + "//TRANSLIT", "CP936", 1, "?");
    const std::string line = converter.IsOpen() ? converter.Convert(text) : std::string(text);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

pthread_mutex_t* CreateRobustRecursiveMutex()
{
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0)
        return nullptr;
    pthread_mutex_t* mutex = nullptr;
    if (pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0
        && pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0) {
        mutex = new pthread_mutex_t;
        if (pthread_mutex_init(mutex, &attributes) != 0) {
            delete mutex;
            mutex = nullptr;
        }
    }
    pthread_mutexattr_destroy(&attributes);
    return mutex;
}

} // namespace

CMyMutex::CMyMutex()
    : m_hMutex(CreateRobustRecursiveMutex())
{
}

CMyMutex::~CMyMutex()
{
    if (!m_hMutex)
        return;
    pthread_mutex_destroy(m_hMutex);
    delete m_hMutex;
    WriteConsoleLine(MSG_CLOSED);
}

void CMyMutex::Lock()
{
    if (!m_hMutex) {
        WriteConsoleLine(MSG_HANDLE_EMPTY);
        return;
    }
    const int nResult = pthread_mutex_lock(m_hMutex);
    if (nResult == 0)
        return;
    if (nResult == EOWNERDEAD) {
        // Held now; making it consistent keeps it usable after this owner.
        pthread_mutex_consistent(m_hMutex);
        WriteConsoleLine(MSG_ABANDONED);
        return;
    }
    WriteConsoleLine(MSG_WAIT_FAILED);
}

void CMyMutex::Unlock()
{
    if (m_hMutex)
        pthread_mutex_unlock(m_hMutex);
}
