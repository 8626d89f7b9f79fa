/*
 * Counts a document's dialogs and times their answers to choose a verdict; the answer calls record
 * the time that the following Next measures its gap from.
 */
#include "platform/engine/chromium/ui/PageDialogGate.h"

PageDialogGate::Verdict PageDialogGate::Next(Clock::time_point now)
{
    // Set before the suppressed return, so that quiet dialogs update it too.
    m_lastInLoop = m_shown > 0 && now - m_answeredAt < kLoopGap;
    if (m_suppressed)
        return Verdict::AnswerQuietly;
    return m_shown++ == 0 ? Verdict::Show : Verdict::ShowWithChoice;
}

bool PageDialogGate::AnsweredQuietly(Clock::time_point now)
{
    m_answeredAt = now;
    // The second runs from its first answer: answers 1 to 19 within it return false, the 20th
    // true.
    if (m_quietAnswers == 0 || now - m_quietStart >= std::chrono::seconds(1)) {
        m_quietStart = now;
        m_quietAnswers = 0;
    }
    return ++m_quietAnswers >= kRunawayAnswers;
}

bool PageDialogGate::Looping(Clock::time_point now, bool dialogOpen) const
{
    return m_lastInLoop && (dialogOpen || now - m_answeredAt < std::chrono::seconds(1));
}

void PageDialogGate::NewDocument()
{
    *this = PageDialogGate();
}
