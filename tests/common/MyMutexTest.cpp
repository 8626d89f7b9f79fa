#include "common/MyMutex.h"
#include "common/AutoLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/Tick.h"

namespace {

// How long another thread is given: a lock that is held should keep it out
// for a while; a lock that is free must reach it even on a loaded machine
// (it returns as soon as the thread has it).
constexpr uint32_t kKeptOutMs = 100;
constexpr uint32_t kReachedMs = 10000;

bool OtherThreadGetsLock(CMyMutex& mutex, uint32_t dwWithinMs)
{
    // A robust recursive mutex has no try-lock through CMyMutex, so the other
    // thread locks and reports.
    std::atomic<bool> bGot { false };
    std::thread other([&] {
        mutex.Lock();
        bGot = true;
        mutex.Unlock();
    });
    const uint32_t dwStart = GetTickCount();
    while (!bGot && TickElapsed(dwStart, GetTickCount()) < dwWithinMs)
        Sleep(1);
    const bool bResult = bGot;
    if (!bResult) {
        // Let it through so it can be joined.
        mutex.Unlock();
        other.join();
        mutex.Lock();
        return false;
    }
    other.join();
    return true;
}

} // namespace

TEST(MyMutex, a_thread_locking_twice_must_unlock_twice_before_another_gets_it)
{
    CMyMutex mutex;
    mutex.Lock();
    mutex.Lock();
    mutex.Unlock();
    EXPECT_FALSE(OtherThreadGetsLock(mutex, kKeptOutMs));
    mutex.Unlock();
    EXPECT_TRUE(OtherThreadGetsLock(mutex, kReachedMs));
}

TEST(MyMutex, a_lock_left_by_an_ended_thread_is_taken_over_with_the_deadlock_message)
{
    setenv("ZUMBRA_ANSI_CODEPAGE", "936", 1);
    CMyMutex mutex;
    std::thread([&] { mutex.Lock(); }).join();

    testing::internal::CaptureStdout();
    mutex.Lock();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "\xb7\xa2\xc9\xfa\xcb\xf8\xcb\xc0\xcf\xd6\xcf\xf3\n"); // 发生锁死现象
    EXPECT_FALSE(OtherThreadGetsLock(mutex, kKeptOutMs));
    mutex.Unlock();
    EXPECT_TRUE(OtherThreadGetsLock(mutex, kReachedMs));
}

TEST(MyMutex, destroying_the_mutex_says_it_was_closed)
{
    setenv("ZUMBRA_ANSI_CODEPAGE", "936", 1);
    testing::internal::CaptureStdout();
    {
        CMyMutex mutex;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "m_hMutex\xb1\xbb\xb9\xd8\xb1\xd5\n"); // m_hMutex被关闭
}

TEST(AutoLock, the_lock_is_released_when_the_block_is_left_by_an_exception)
{
    CMyMutex mutex;
    try {
        CAutoLock lock(&mutex);
        EXPECT_FALSE(OtherThreadGetsLock(mutex, kKeptOutMs));
        throw std::runtime_error("leave the block");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(OtherThreadGetsLock(mutex, kReachedMs));
}

// Regression: the console lines were CP936 bytes whatever the console's code page.
TEST(MyMutex, console_lines_are_in_the_ansi_code_page_of_the_console)
{
    setenv("ZUMBRA_ANSI_CODEPAGE", "UTF-8", 1);
    testing::internal::CaptureStdout();
    {
        CMyMutex mutex;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "m_hMutex\xe8\xa2\xab\xe5\x85\xb3\xe9\x97\xad\n"); // m_hMutex被关闭
}
