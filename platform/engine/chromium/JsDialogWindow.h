// The engine's own page dialog (alert, confirm, prompt, leave page): a
// framed window centred over the browser's top-level window and transient
// for it, with a title, the message wrapped over lines, a text field for a
// prompt, the choice to stop the page's further dialogs, and its buttons.
// The focused control shows a ring; Tab and Shift+Tab move it, Space
// activates it, Enter accepts (or cancels when Cancel has the focus), Escape
// and closing the window decline. Lives on the engine UI thread.
#pragma once

#include "platform/engine/chromium/OwnedWindow.h"
#include "platform/engine/chromium/ui/FocusCycle.h"
#include "platform/engine/chromium/ui/JsDialogLayout.h"
#include "platform/window/WinTypes.h"

#include <functional>
#include <string>

class JsDialogWindow : public OwnedWindow {
public:
    struct Answer {
        bool accepted = false;
        std::string text; // what the field holds, for a prompt
        bool suppressFurther = false;
    };
    // done(answer) runs once. browserWindow is the page's window: the
    // dialog is centred over its top-level window and owned by it.
    JsDialogWindow(
        const JsDialogContent& content, HWND browserWindow, std::function<void(const Answer&)> done);
    ~JsDialogWindow() override;

    HWND Window() const { return m_hwnd; }
    // Not answered yet: the page waits for it.
    bool Waiting() const { return static_cast<bool>(m_done); }
    // Puts the dialog above its owner's windows, with the keyboard.
    void BringForward();
    const JsDialogLayout& Layout() const { return m_layout; }
    // Draws the dialog as it is now into an image of its size.
    void Render(TextPainter& painter) const;

private:
    using Part = JsDialogLayout::Part;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint();
    void OnKey(WPARAM key);
    void OnChar(char16_t unit);
    void Activate(Part part);
    void Finish(bool accepted);

    JsDialogContent m_content;
    JsDialogLayout m_layout;
    FocusCycle<Part> m_focus;
    std::u16string m_input;
    bool m_suppress = false;
    std::function<void(const Answer&)> m_done;
};
