// The callback queue: order, the 5000-record limit, waiting and stopping.
#include "channel/CallbackQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Sends numbered records through a CallbackQueue, on one thread to check order and capacity and
// with a consumer thread to check waking. DataRecord keeps the number whole in nFromPort, which is
// how the tests tell records apart; the payload bytes hold just its low eight bits. Stopping takes
// two steps in order: set the flag, then call WakeWaiters, so that a woken consumer finds the flag
// set.
ChannelRecord DataRecord(int nNumber, std::size_t nLength = 4)
{
    ChannelRecord record;
    record.nType = 1;
    record.nLength = static_cast<int32_t>(nLength);
    record.data.assign(nLength, static_cast<uint8_t>(nNumber));
    record.nFromPort = nNumber;
    return record;
}

} // namespace

TEST(CallbackQueue, records_come_out_in_the_order_they_went_in_with_their_own_length)
{
    CallbackQueue queue;
    std::atomic<int32_t> lStop { 0 };
    ASSERT_TRUE(queue.Push(DataRecord(1, 1)));
    ASSERT_TRUE(queue.Push(DataRecord(2, 10196)));
    EXPECT_EQ(queue.WaitPop(lStop)->data.size(), 1u);
    const std::optional<ChannelRecord> second = queue.WaitPop(lStop);
    EXPECT_EQ(second->nFromPort, 2);
    EXPECT_EQ(second->data.size(), 10196u);
}

TEST(CallbackQueue, a_full_queue_drops_new_records_until_one_is_taken)
{
    CallbackQueue queue;
    std::atomic<int32_t> lStop { 0 };
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(queue.Push(DataRecord(i)));
    // Numbers 0 to 4999 fill the queue, so this is record 5001 by count.
    EXPECT_FALSE(queue.Push(DataRecord(5000)));
    EXPECT_EQ(queue.Size(), 5000u);
    // Taking the oldest record frees one place. Record 5000 was dropped and does not return; 5001
    // gets the place.
    EXPECT_EQ(queue.WaitPop(lStop)->nFromPort, 0);
    EXPECT_TRUE(queue.Push(DataRecord(5001)));
}

// A consumer that sleeps at once, one still watching the queue when the
// record or the stop comes, and one that watched and then fell asleep.
const std::chrono::microseconds kWatches[]
    = { std::chrono::microseconds(0), std::chrono::seconds(2), std::chrono::milliseconds(5) };

TEST(CallbackQueue, a_stop_ends_the_wait_and_leaves_queued_records_undelivered)
{
    for (const std::chrono::microseconds watch : kWatches) {
        SCOPED_TRACE(watch.count());
        CallbackQueue queue;
        std::atomic<int32_t> lStop { 0 };
        // Starts out filled, so an empty value after the join proves that WaitPop returned
        // nothing.
        std::optional<ChannelRecord> taken = DataRecord(9);
        std::thread consumer([&] { taken = queue.WaitPop(lStop, watch); });
        // After 20 ms the consumer with the 5 ms watch has had time to fall asleep, while the one
        // with 2 s is still watching.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lStop.exchange(1);
        queue.WakeWaiters();
        consumer.join();
        EXPECT_FALSE(taken);

        // The flag is still set, so WaitPop must return empty even though a record is ready.
        queue.Push(DataRecord(1));
        EXPECT_FALSE(queue.WaitPop(lStop, watch));
    }
}

TEST(CallbackQueue, a_waiting_consumer_wakes_for_a_pushed_record)
{
    for (const std::chrono::microseconds watch : kWatches) {
        SCOPED_TRACE(watch.count());
        CallbackQueue queue;
        std::atomic<int32_t> lStop { 0 };
        std::optional<ChannelRecord> taken;
        std::thread consumer([&] { taken = queue.WaitPop(lStop, watch); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.Push(DataRecord(7));
        consumer.join();
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->nFromPort, 7);
    }
}
