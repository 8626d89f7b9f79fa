// When the engine shows a page's dialog, offers to stop further ones, or
// answers them at once.
#include "platform/engine/chromium/ui/PageDialogGate.h"

#include <gtest/gtest.h>

namespace {

using Verdict = PageDialogGate::Verdict;

TEST(PageDialogGate, offers_the_choice_from_the_second_dialog_of_a_document_on)
{
    PageDialogGate gate;
    EXPECT_EQ(gate.Next(), Verdict::Show);
    EXPECT_EQ(gate.Next(), Verdict::ShowWithChoice);
    EXPECT_EQ(gate.Next(), Verdict::ShowWithChoice);
}

TEST(PageDialogGate, answers_every_dialog_at_once_after_the_choice_until_a_new_document)
{
    PageDialogGate gate;
    gate.Next();
    gate.Next();
    gate.Suppress();
    EXPECT_EQ(gate.Next(), Verdict::AnswerQuietly);
    EXPECT_EQ(gate.Next(), Verdict::AnswerQuietly);
    gate.NewDocument();
    EXPECT_FALSE(gate.Suppressed());
    EXPECT_EQ(gate.Next(), Verdict::Show);
}

} // namespace
