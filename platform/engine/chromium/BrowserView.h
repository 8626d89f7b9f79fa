// The window a browser shows its page in: a window of the window layer,
// made on the engine UI thread as the CefWindowInfo says (a child of the
// named parent, or a top-level popup). Its ViewPainter draws the page
// (screencast frames, lossless captures when still or resized), it keeps the
// page's viewport at the window's size, and forwards the window's mouse,
// wheel and keyboard messages to the page as trusted input, and the input
// method's compositions through its InputMethodBridge. Mouse messages reach
// it after the thread's mouse hooks saw them.
#pragma once

#include "platform/engine/CefBrowser.h"
#include "platform/engine/CefClient.h"
#include "platform/engine/chromium/DevToolsClient.h"
#include "platform/engine/chromium/devtools/ScreencastFrame.h"
#include "platform/engine/chromium/view/InputGate.h"
#include "platform/engine/chromium/view/PageLockKeys.h"
#include "platform/engine/chromium/view/Tooltip.h"
#include "platform/window/WinTypes.h"

#include <memory>

class ChromiumBrowser;
class PointerShapes;
class InputMethodBridge;
class ViewPainter;

class BrowserView {
public:
    // No window when windowInfo names neither a parent nor a popup: the
    // browser then runs without one (its page is still laid out at the
    // given size).
    BrowserView(ChromiumBrowser* browser, CefWindowInfo& windowInfo);
    ~BrowserView();
    BrowserView(const BrowserView&) = delete;
    BrowserView& operator=(const BrowserView&) = delete;

    HWND Window() const { return m_hwnd; }
    // Viewport and screencast for the current page (after attach and after a
    // renderer crash).
    void StartPage();
    // A frame of the page (acknowledged by the pipe reader already).
    void OnScreencastFrame(const ScreencastFrame& frame);
    // What the page under the pointer asks for: a CSS cursor name, a title
    // tooltip ("" for none).
    void ShowPointerShape(const std::string& css);
    void ShowTooltip(const std::string& text);
    // A new main-frame document starts focused: it learns that its window
    // has not the keyboard, if so.
    void OnNewDocument();
    // The page's report of its focus and caret, for the input method.
    void OnCaretReport(const Json& report);
    // The page's renderer crashed or the engine was lost: nothing sent to
    // the page is answered until its next document.
    void OnPageLost();
    // A document or frame of the page has a new script context.
    void OnScriptContext(int contextId) { m_locks.NewContext(contextId); }

private:
    static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnMouse(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnWheel(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnKey(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnChar(char16_t unit);
    // True when a dialog of the page waits for the person: the input is not
    // the page's then (a press or key brings the dialog forward).
    bool HeldByDialog(UINT msg);
    // Only the browser whose window has the keyboard shows a focused field.
    // restoreField: the field that had the focus gets it again (not when a
    // click brings the focus, which picks the field itself).
    void SetPageFocus(bool focused, bool restoreField = true);
    // A call of the renderer script's receive function in the main frame,
    // ahead of the input that follows.
    void Receive(const char* name, Json args);
    void OnContextMenu(int x, int y);
    void Resize(int width, int height);
    void Paint();

    ChromiumBrowser* m_browser;
    InputGate m_gate; // every Input.* command of the view passes it
    HWND m_hwnd = 0;
    int m_width = 0;
    int m_height = 0;
    std::shared_ptr<ViewPainter> m_painter; // while there is a window
    std::unique_ptr<PointerShapes> m_shapes; // while there is a window
    Tooltip m_tooltip;
    bool m_pageFocused = true;
    bool m_pageLost = false; // until the next document commits
    PageLockKeys m_locks; // passes m_gate
    size_t m_charsOfLastPress = 0;
    int m_pagePresses = 0; // buttons the page saw pressed and not released (1 left, 2 right, 4 middle)
    std::unique_ptr<InputMethodBridge> m_inputMethod;
};
