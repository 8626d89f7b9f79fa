// What the layer does with the next dialog of a page's document: show it,
// show it with the choice to stop further dialogs (from the second dialog
// of a document on, as desktop Chromium offers it), or answer it at once
// because a person made that choice. It also tells when the document's
// script opens dialogs in a loop: a dialog that opens right after the one
// before was answered, and quiet answers faster than anyone reads them (a
// runaway loop, which holds the renderer every page shares). A new document
// starts afresh. Time comes from the caller, so the rules are testable
// without waiting.
#pragma once

#include <chrono>

class PageDialogGate {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict { Show, ShowWithChoice, AnswerQuietly };
    // A dialog opening this soon after the previous answer is the script's
    // doing, not a person's.
    static constexpr std::chrono::milliseconds kLoopGap { 250 };
    // Quiet answers within one second that make a runaway loop.
    static constexpr int kRunawayAnswers = 20;

    Verdict Next(Clock::time_point now);
    // The dialog shown last was answered.
    void Answered(Clock::time_point now) { m_answeredAt = now; }
    // A dialog was answered quietly; true when that makes a runaway loop.
    bool AnsweredQuietly(Clock::time_point now);
    // Whether the document's latest dialog opened right after the one
    // before was answered, while that dialog is still open or within the
    // second after its answer.
    bool Looping(Clock::time_point now, bool dialogOpen) const;
    // A person chose to stop the document's further dialogs.
    void Suppress() { m_suppressed = true; }
    void NewDocument();

private:
    int m_shown = 0;
    bool m_suppressed = false;
    Clock::time_point m_answeredAt {};
    bool m_lastInLoop = false;
    Clock::time_point m_quietStart {};
    int m_quietAnswers = 0;
};
