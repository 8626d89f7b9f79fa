// When a browser's window asks the engine for a lossless capture: once
// after the page went still, never while frames flow, at once after a
// resize unless a frame of the new size comes first, and never drawn when
// a newer picture overtook it.
#include "platform/engine/chromium/view/CaptureSchedule.h"

#include <gtest/gtest.h>

namespace {

using Clock = CaptureSchedule::Clock;
using Next = CaptureSchedule::Next;
using std::chrono::milliseconds;

class CaptureScheduleTest : public testing::Test {
protected:
    CaptureScheduleTest() { schedule.SetViewSize(800, 600); }

    // Time is passed in by hand, so the tests never sleep and their results do not depend on the
    // machine's speed.
    Clock::time_point At(int ms) const { return start + milliseconds(ms); }
    // Decide only answers and changes nothing; the schedule learns that a capture has gone out
    // from CaptureSent. That is why a test can ask for the same moment more than once.
    Next::Kind KindAt(int ms) const { return schedule.Decide(At(ms)).kind; }

    const Clock::time_point start = Clock::now();
    CaptureSchedule schedule { milliseconds(150) };
};

TEST_F(CaptureScheduleTest, nothing_is_captured_before_the_first_frame)
{
    EXPECT_EQ(KindAt(0), Next::Nothing);
    EXPECT_EQ(KindAt(10000), Next::Nothing);
}

TEST_F(CaptureScheduleTest, a_still_page_is_captured_once_after_the_quiet_time)
{
    schedule.FrameShown(At(0), 800, 600);
    // The frame at 0 plus the quiet time of 150 ms gives the wake-up at 150, whenever in between
    // the question is asked.
    Next next = schedule.Decide(At(40));
    EXPECT_EQ(next.kind, Next::WakeAt);
    EXPECT_EQ(next.at, At(150));
    ASSERT_EQ(KindAt(150), Next::CaptureNow);
    const unsigned ticket = schedule.CaptureSent();
    EXPECT_EQ(KindAt(160), Next::Nothing) << "one capture at a time";
    // True tells the caller to draw the picture, false to drop it.
    EXPECT_TRUE(schedule.CaptureArrived(ticket, 800, 600, At(170)));
    EXPECT_EQ(KindAt(5000), Next::Nothing) << "the lossless picture stays until the page changes";
}

TEST_F(CaptureScheduleTest, frames_that_keep_coming_never_ask_for_a_capture)
{
    // Frames come 16 ms apart and each one starts the 150 ms anew, so even two seconds of them
    // never reach a capture.
    for (int ms = 0; ms < 2000; ms += 16) {
        schedule.FrameShown(At(ms), 800, 600);
        ASSERT_EQ(KindAt(ms + 15), Next::WakeAt) << "at " << ms << " ms";
    }
}

TEST_F(CaptureScheduleTest, a_capture_overtaken_by_a_changed_frame_is_not_drawn_and_a_later_one_follows)
{
    schedule.FrameShown(At(0), 800, 600);
    ASSERT_EQ(KindAt(150), Next::CaptureNow);
    const unsigned ticket = schedule.CaptureSent();
    schedule.FrameShown(At(170), 800, 600);
    // The frame at 170 is newer than the request sent at 150, so drawing the reply would put an
    // older picture over it. The quiet time runs from that frame, giving 320; the dropped reply at
    // 180 does not move it.
    EXPECT_FALSE(schedule.CaptureArrived(ticket, 800, 600, At(180)));
    EXPECT_EQ(KindAt(200), Next::WakeAt);
    EXPECT_EQ(KindAt(320), Next::CaptureNow);
}

TEST_F(CaptureScheduleTest, replies_that_are_not_the_capture_on_its_way_are_ignored)
{
    schedule.FrameShown(At(0), 800, 600);
    ASSERT_EQ(KindAt(150), Next::CaptureNow);
    const unsigned ticket = schedule.CaptureSent();
    EXPECT_FALSE(schedule.CaptureArrived(0, 800, 600, At(155)));
    EXPECT_FALSE(schedule.CaptureArrived(ticket + 1, 800, 600, At(155)));
    // A failure with another ticket must not clear the capture on its way, or a second one would
    // be sent beside it.
    schedule.CaptureFailed(ticket + 1, At(160));
    EXPECT_EQ(KindAt(170), Next::Nothing) << "the real one is still on its way";
    EXPECT_TRUE(schedule.CaptureArrived(ticket, 800, 600, At(180)));
    EXPECT_FALSE(schedule.CaptureArrived(ticket, 800, 600, At(180))) << "a ticket counts once";
}

TEST_F(CaptureScheduleTest, a_failed_capture_is_tried_again_after_the_quiet_time)
{
    schedule.FrameShown(At(0), 800, 600);
    ASSERT_EQ(KindAt(150), Next::CaptureNow);
    schedule.CaptureFailed(schedule.CaptureSent(), At(160));
    Next next = schedule.Decide(At(170));
    EXPECT_EQ(next.kind, Next::WakeAt);
    // The wait runs from the failure, 160 + 150 = 310. Counted from the frame at 0 it would be
    // over already, and a failing capture would be asked for again without a pause.
    EXPECT_EQ(next.at, At(310));
    EXPECT_EQ(KindAt(310), Next::CaptureNow);
}

// Regression: a capture asked of a renderer that then crashed got no answer,
// and the page, reloaded at once, had no lossless picture (and no capture
// after a resize) until that command's ten seconds were out.
TEST_F(CaptureScheduleTest, a_capture_lost_with_its_renderer_is_given_up_and_a_new_one_follows)
{
    schedule.FrameShown(At(0), 800, 600);
    ASSERT_EQ(KindAt(150), Next::CaptureNow);
    const unsigned lost = schedule.CaptureSent();
    schedule.CaptureLost(At(400));
    // Giving up counts like a failure: 400 + 150 = 550.
    EXPECT_EQ(schedule.Decide(At(410)).at, At(550));
    ASSERT_EQ(KindAt(550), Next::CaptureNow);
    const unsigned next = schedule.CaptureSent();
    // The new capture has a ticket of its own, so the late reply neither gets drawn nor uses up
    // the one still expected.
    EXPECT_FALSE(schedule.CaptureArrived(lost, 800, 600, At(560))) << "the old renderer's answer came late";
    EXPECT_TRUE(schedule.CaptureArrived(next, 800, 600, At(570)));
    // The lossless picture is already shown here. If this call started the quiet time again, a
    // needless capture would be due at 750.
    schedule.CaptureLost(At(600));
    EXPECT_EQ(KindAt(5000), Next::Nothing) << "with none on its way, nothing is given up";
}

TEST_F(CaptureScheduleTest, a_resize_asks_for_a_capture_at_once_until_a_picture_of_the_new_size_is_shown)
{
    struct Case {
        const char* what;
        int frameWidth;
        int frameHeight;
        bool stillWanted;
    };
    const Case cases[] = {
        { "a frame at the new size", 640, 480, false },
        { "a late frame at the old size", 800, 600, true },
    };
    for (const Case& c : cases) {
        // Each row gets its own schedule, since the size and the wish for a capture left by one
        // row would change the next.
        CaptureSchedule s { milliseconds(150) };
        s.SetViewSize(800, 600);
        s.FrameShown(At(0), 800, 600);
        s.Resized(640, 480);
        // One millisecond after the resize the quiet time is far from over, so the new size alone
        // makes the capture due.
        EXPECT_EQ(s.Decide(At(1)).kind, Next::CaptureNow) << c.what;
        s.FrameShown(At(20), c.frameWidth, c.frameHeight);
        // Only a frame with the new size settles the resize; a late one with the old size must not
        // cancel the capture, or the window could stay at the old picture.
        EXPECT_EQ(s.Decide(At(21)).kind == Next::CaptureNow, c.stillWanted) << c.what;
    }
}

TEST_F(CaptureScheduleTest, a_capture_that_has_not_the_new_size_is_not_drawn_and_another_is_asked_for)
{
    schedule.FrameShown(At(0), 800, 600);
    schedule.Resized(1000, 660);
    ASSERT_EQ(KindAt(1), Next::CaptureNow);
    const unsigned ticket = schedule.CaptureSent();
    EXPECT_FALSE(schedule.CaptureArrived(ticket, 800, 600, At(1)));
    // The reply had the old size, so the wish stands and the next capture is due at 40, without
    // waiting for the 150 ms.
    ASSERT_EQ(KindAt(40), Next::CaptureNow);
    EXPECT_TRUE(schedule.CaptureArrived(schedule.CaptureSent(), 1000, 660, At(45)));
    EXPECT_EQ(KindAt(5000), Next::Nothing);
}

// Three captures at once in a row all showed the old size on a busy
// machine, which ended the asking before the renderer had laid the page
// out anew; Chromium sent no frame either and the window kept the old size.
TEST_F(CaptureScheduleTest, captures_that_keep_showing_the_old_size_are_tried_again_ever_more_slowly_until_one_has_the_new)
{
    schedule.FrameShown(At(0), 800, 600);
    schedule.Resized(640, 480);
    int now = 1;
    ASSERT_EQ(KindAt(now), Next::CaptureNow);
    EXPECT_FALSE(schedule.CaptureArrived(schedule.CaptureSent(), 800, 600, At(now)));
    int lastPause = 0;
    // The first miss, above, is followed by another try at the same moment; from the second on
    // there is a pause, longer each time. With six misses here and the good capture at the end the
    // test makes eight captures, which stays below the limit of ten that the next test checks.
    for (int miss = 1; miss < 7; ++miss) {
        ASSERT_EQ(KindAt(now), Next::CaptureNow) << "capture " << miss;
        EXPECT_FALSE(schedule.CaptureArrived(schedule.CaptureSent(), 800, 600, At(now)));
        const Next next = schedule.Decide(At(now));
        ASSERT_EQ(next.kind, Next::WakeAt) << "not at once again after miss " << miss;
        // Rounded up to whole milliseconds: rounding down could put the next question just before
        // the wake-up time and get WakeAt instead of CaptureNow.
        const int pause = static_cast<int>(std::chrono::ceil<milliseconds>(next.at - At(now)).count());
        EXPECT_GT(pause, lastPause) << "after miss " << miss;
        lastPause = pause;
        now += pause;
    }
    ASSERT_EQ(KindAt(now), Next::CaptureNow);
    EXPECT_TRUE(schedule.CaptureArrived(schedule.CaptureSent(), 640, 480, At(now)));
    EXPECT_EQ(KindAt(now + 10000), Next::Nothing);
}

TEST_F(CaptureScheduleTest, a_size_the_engine_keeps_refusing_stops_the_captures_after_ten)
{
    schedule.FrameShown(At(0), 800, 600);
    schedule.Resized(1, 1);
    int now = 10;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(KindAt(now), Next::CaptureNow) << "capture " << i;
        EXPECT_FALSE(schedule.CaptureArrived(schedule.CaptureSent(), 800, 600, At(now)));
        // 1200 ms is longer than the pause after any of these misses, so each turn finds the next
        // capture due.
        now += 1200;
    }
    EXPECT_EQ(KindAt(now), Next::Nothing);
    EXPECT_EQ(KindAt(now + 60000), Next::Nothing) << "nor a capture for the still page";
    // A resize clears the count of misses, so giving up on one size does not hold for the next.
    schedule.Resized(640, 480);
    EXPECT_EQ(KindAt(now + 60001), Next::CaptureNow) << "a new size asks again";
}

} // namespace
