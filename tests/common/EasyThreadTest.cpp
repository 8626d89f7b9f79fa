#include "common/EasyThread.h"
#include "common/Tick.h"

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

namespace {

// ThreadSanitizer loses track of a thread cancelled inside one of its
// intercepted blocking calls (the interceptor frames are not unwound), so every
// access after a forced end looks unsynchronised to it. The forced end is
// checked in the other builds.
#if defined(__SANITIZE_THREAD__)
constexpr bool FORCED_END_IS_TRACEABLE = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool FORCED_END_IS_TRACEABLE = false;
#else
constexpr bool FORCED_END_IS_TRACEABLE = true;
#endif
#else
constexpr bool FORCED_END_IS_TRACEABLE = true;
#endif

#define SKIP_UNLESS_FORCED_END_IS_TRACEABLE()                                                                \
    if (!FORCED_END_IS_TRACEABLE)                                                                            \
    GTEST_SKIP() << "ThreadSanitizer cannot follow a cancelled thread"

// Records what the wrapper calls and which states it sees on the way.
class RecordingThread : public CEasyThread {
public:
    ~RecordingThread() override { Stop(2000); }

    int nStartResult = 1;
    int nStepsBeforeEnd = -1; // -1: run until stopped
    std::atomic<int> nStateAtStart { -1 };
    std::atomic<int> nStateAtEnd { -1 };
    std::atomic<bool> bMainCalled { false };
    std::atomic<bool> bEndCalled { false };
    std::atomic<int> nSteps { 0 };
    std::atomic<uint32_t> dwOwnId { 0 };

    int State() const { return m_nState.load(); }
    uint32_t StoredId() const { return m_dwThreadId.load(); }
    // After a forced end the state word stays as it was and every later Stop
    // would wait its full time; a test that knows the thread is gone says so.
    void ForgetForcedEnd() { m_nState = 0; }

protected:
    int OnThreadStart() override
    {
        nStateAtStart = m_nState.load();
        dwOwnId = static_cast<uint32_t>(gettid());
        return nStartResult;
    }
    void ThreadMain() override
    {
        bMainCalled = true;
        CEasyThread::ThreadMain();
    }
    int ThreadStep() override
    {
        Sleep(1);
        return ++nSteps == nStepsBeforeEnd ? 0 : 1;
    }
    void OnThreadEnd() override
    {
        nStateAtEnd = m_nState.load();
        bEndCalled = true;
    }
};

// A body that never looks at the stop flag; a local object reports when the
// forced end has unwound it.
class StubbornThread : public CEasyThread {
public:
    std::atomic<bool> bUnwound { false };
    int State() const { return m_nState.load(); }
    void ForgetForcedEnd() { m_nState = 0; }

protected:
    void ThreadMain() override
    {
        struct Witness {
            std::atomic<bool>& flag;
            ~Witness() { flag = true; }
        } witness { bUnwound };
        for (;;)
            Sleep(1);
    }
};

bool WaitFor(const std::atomic<bool>& flag, uint32_t dwMs)
{
    const uint32_t dwStart = GetTickCount();
    while (!flag && TickElapsed(dwStart, GetTickCount()) < dwMs)
        Sleep(1);
    return flag;
}

} // namespace

TEST(EasyThread, a_started_thread_runs_its_body_and_records_its_id_until_stopped)
{
    RecordingThread thread;
    ASSERT_TRUE(thread.Start(false, 1000));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_EQ(thread.nStateAtStart.load(), 1);
    EXPECT_NE(thread.StoredId(), 0u);
    EXPECT_EQ(thread.StoredId(), thread.dwOwnId.load());

    thread.Stop(2000);
    EXPECT_EQ(thread.State(), 0);
    EXPECT_TRUE(thread.bMainCalled);
    EXPECT_TRUE(thread.bEndCalled);
    EXPECT_EQ(thread.nStateAtEnd.load(), 4);
    EXPECT_EQ(thread.StoredId(), 0u);
}

TEST(EasyThread, start_on_a_running_wrapper_returns_false_and_starts_nothing)
{
    RecordingThread thread;
    ASSERT_TRUE(thread.Start(false, 1000));
    const uint32_t dwFirstId = thread.StoredId();
    EXPECT_FALSE(thread.Start(false, 1000));
    EXPECT_EQ(thread.StoredId(), dwFirstId);
}

TEST(EasyThread, a_thread_giving_up_at_start_skips_its_main_but_still_ends)
{
    RecordingThread thread;
    thread.nStartResult = 0;
    ASSERT_TRUE(thread.Start(false, 1000));
    ASSERT_TRUE(thread.WaitStopped(2000));
    EXPECT_EQ(thread.nStateAtStart.load(), 1);
    EXPECT_FALSE(thread.bMainCalled);
    EXPECT_TRUE(thread.bEndCalled);
    EXPECT_EQ(thread.nStateAtEnd.load(), 4);
    EXPECT_EQ(thread.State(), 0);
}

TEST(EasyThread, a_step_returning_zero_ends_the_thread_and_a_later_stop_returns_at_once)
{
    RecordingThread thread;
    thread.nStepsBeforeEnd = 3;
    ASSERT_TRUE(thread.Start(false, 1000));
    ASSERT_TRUE(thread.WaitStopped(2000));
    EXPECT_EQ(thread.nSteps.load(), 3);

    thread.Stop(CEasyThread::WAIT_FOREVER); // one that waited for the ended thread would hang here
    EXPECT_EQ(thread.State(), 0);
}

TEST(EasyThread, wait_stopped_with_no_time_returns_false_even_when_idle)
{
    RecordingThread thread;
    EXPECT_FALSE(thread.WaitStopped(0));
    EXPECT_FALSE(thread.WaitStarted(0));
    EXPECT_TRUE(thread.WaitStopped(CEasyThread::WAIT_FOREVER));
}

TEST(EasyThread, stop_ends_a_thread_that_ignores_the_stop_flag_by_force_after_the_wait)
{
    SKIP_UNLESS_FORCED_END_IS_TRACEABLE();
    StubbornThread thread;
    ASSERT_TRUE(thread.Start(false, 1000));
    const uint32_t dwStart = GetTickCount();
    thread.Stop(100);
    EXPECT_GE(TickElapsed(dwStart, GetTickCount()), 100u);
    EXPECT_TRUE(WaitFor(thread.bUnwound, 2000));
    // The forced end leaves the state word alone.
    EXPECT_EQ(thread.State(), 4);
    thread.ForgetForcedEnd();
}

TEST(EasyThread, a_suspended_start_never_runs_the_body)
{
    SKIP_UNLESS_FORCED_END_IS_TRACEABLE();
    RecordingThread thread;
    ASSERT_TRUE(thread.Start(true, 1000));
    EXPECT_EQ(thread.State(), 2);
    EXPECT_NE(thread.StoredId(), 0u);
    Sleep(30);
    EXPECT_EQ(thread.nStateAtStart.load(), -1);
    thread.Terminate();
    thread.ForgetForcedEnd();
}
