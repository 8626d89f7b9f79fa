// The engine's own page dialog (alert, confirm, prompt): a small top-level
// window with the message, a text line for a prompt, and OK (and Cancel)
// buttons. Enter or OK accepts, Escape, Cancel or closing the window
// declines. Lives on the engine UI thread.
#pragma once

#include "platform/engine/CefClient.h"
#include "platform/engine/chromium/OwnedWindow.h"
#include "platform/window/WinTypes.h"

#include <functional>
#include <string>

class JsDialogWindow : public OwnedWindow {
public:
    // done(accepted, text) runs once.
    JsDialogWindow(cef_jsdialog_type_t type, const std::string& message, const std::string& defaultPrompt,
        std::function<void(bool, const std::string&)> done);
    ~JsDialogWindow() override;

    HWND Window() const { return m_hwnd; }
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 130;
    // Button boxes: OK at (kWidth - 180, 90), Cancel at (kWidth - 90, 90), 80x28.
    static constexpr int kButtonTop = 90;

private:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint();
    void Finish(bool accepted);

    cef_jsdialog_type_t m_type;
    std::string m_message;
    std::u16string m_input;
    std::function<void(bool, const std::string&)> m_done;
};
