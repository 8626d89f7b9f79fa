/*
 * Checks that UsableProcessors follows the calling thread's affinity mask, first as inherited and
 * then pinned.
 */
#include "common/BoundedSpin.h"

#include <gtest/gtest.h>

#include <thread>

// The socket thread watches only with processors to spare, counted from
// its own affinity.
TEST(UsableProcessors, counts_the_processors_the_calling_thread_may_run_on)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(UsableProcessors(), CPU_COUNT(&all));

    int nOne = 0;
    // Pid 0 means the calling thread, so pinning a separate one leaves the test thread's mask
    // alone. If pinning fails, nOne stays 0.
    std::thread pinned([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        if (sched_setaffinity(0, sizeof one, &one) == 0)
            nOne = UsableProcessors();
    });
    pinned.join();
    EXPECT_EQ(nOne, 1) << "a thread pinned to one processor";
}
