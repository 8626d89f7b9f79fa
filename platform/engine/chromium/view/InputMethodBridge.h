// Between a browser window's X input method and its page. The page reports
// where its focus is ("caret": an editable field or not, which field, the
// caret's rectangle in the window); the bridge enables the window's input
// method only while the focus takes text, keeps the method's candidate
// window at the caret, and drops a composition when the field changes. The
// method's compositions become the page's (Input.imeSetComposition:
// composition events and the underlined composition text), its commits are
// inserted as text (Input.insertText), and a composition that empties is
// cancelled in the page. Engine UI thread (the window's thread).
#pragma once

#include "platform/engine/chromium/DevToolsClient.h"
#include "platform/window/WinTypes.h"

#include <functional>
#include <string>

class InputMethodBridge {
public:
    using Sender = std::function<void(const std::string& method, Json params)>;

    InputMethodBridge(HWND hwnd, Sender send);

    // A "caret" report of the page; reports of a wrong shape are dropped.
    void OnPageReport(const Json& report);
    // The window's WM_IME_COMPOSITION.
    void OnComposition(WPARAM serial);

private:
    HWND m_hwnd;
    Sender m_send;
    bool m_enabled = false;
    bool m_composing = false; // the page shows a composition of ours
    double m_field = -1; // the page's name for the focused field
};
