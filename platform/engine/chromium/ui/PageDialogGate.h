// What the layer does with the next dialog of a page's document: show it,
// show it with the choice to stop further dialogs (from the second dialog
// of a document on, as desktop Chromium offers it), or answer it at once
// because a person chose that choice. A new document starts afresh.
#pragma once

class PageDialogGate {
public:
    enum class Verdict { Show, ShowWithChoice, AnswerQuietly };
    Verdict Next();
    // A person chose to stop the document's further dialogs.
    void Suppress() { m_suppressed = true; }
    bool Suppressed() const { return m_suppressed; }
    void NewDocument();

private:
    int m_shown = 0;
    bool m_suppressed = false;
};
