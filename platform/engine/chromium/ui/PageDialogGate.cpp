#include "platform/engine/chromium/ui/PageDialogGate.h"

PageDialogGate::Verdict PageDialogGate::Next()
{
    if (m_suppressed)
        return Verdict::AnswerQuietly;
    return m_shown++ == 0 ? Verdict::Show : Verdict::ShowWithChoice;
}

void PageDialogGate::NewDocument()
{
    *this = PageDialogGate();
}
