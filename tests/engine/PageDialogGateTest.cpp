// When the engine shows a page's dialog, offers to stop further ones,
// answers them at once, and tells that the page's script loops on them.
#include "platform/engine/chromium/ui/PageDialogGate.h"

#include <gtest/gtest.h>

namespace {

using Verdict = PageDialogGate::Verdict;
using Clock = PageDialogGate::Clock;
using std::chrono::milliseconds;

const Clock::time_point t0 = Clock::time_point() + std::chrono::hours(1);

TEST(PageDialogGate, offers_the_choice_from_the_second_dialog_of_a_document_on)
{
    PageDialogGate gate;
    EXPECT_EQ(gate.Next(t0), Verdict::Show);
    EXPECT_EQ(gate.Next(t0 + milliseconds(10)), Verdict::ShowWithChoice);
    EXPECT_EQ(gate.Next(t0 + milliseconds(20)), Verdict::ShowWithChoice);
}

TEST(PageDialogGate, answers_every_dialog_at_once_after_the_choice_until_a_new_document)
{
    PageDialogGate gate;
    gate.Next(t0);
    gate.Next(t0);
    gate.Suppress();
    EXPECT_EQ(gate.Next(t0), Verdict::AnswerQuietly);
    EXPECT_EQ(gate.Next(t0), Verdict::AnswerQuietly);
    gate.NewDocument();
    EXPECT_EQ(gate.Next(t0), Verdict::Show);
}

TEST(PageDialogGate, tells_a_script_that_loops_on_dialogs_from_a_person_who_reads_them)
{
    struct Case {
        const char* what;
        int answerToNextMs; // from one answer to the next dialog
        int closeAfterMs; // from the last dialog's opening (open) or answer to the close
        bool open;
        bool looping;
    };
    const Case cases[] = {
        { "next dialog at once, still open", 5, 60000, true, true },
        { "next dialog at once, just answered", 5, 200, false, true },
        { "next dialog at once, answered long ago", 5, 2000, false, false },
        { "a person's pace, still open", 2000, 100, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageDialogGate gate;
        Clock::time_point now = t0;
        gate.Next(now);
        gate.Answered(now += milliseconds(500));
        gate.Next(now += milliseconds(c.answerToNextMs));
        if (!c.open)
            gate.Answered(now);
        EXPECT_EQ(gate.Looping(now + milliseconds(c.closeAfterMs), c.open), c.looping);
    }
    PageDialogGate single;
    single.Next(t0);
    EXPECT_FALSE(single.Looping(t0 + milliseconds(10), true)) << "a first dialog is no loop";
}

TEST(PageDialogGate, quiet_answers_faster_than_anyone_reads_make_a_runaway_loop)
{
    PageDialogGate fast;
    bool runaway = false;
    for (int i = 0; i < PageDialogGate::kRunawayAnswers && !runaway; ++i)
        runaway = fast.AnsweredQuietly(t0 + milliseconds(i * 10));
    EXPECT_TRUE(runaway);

    PageDialogGate slow; // a page that asks on a timer, twice a second
    for (int i = 0; i < 3 * PageDialogGate::kRunawayAnswers; ++i)
        EXPECT_FALSE(slow.AnsweredQuietly(t0 + milliseconds(i * 500)));
}

} // namespace
