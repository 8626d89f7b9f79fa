// Where the parts of the engine's page dialog go: a bold title, the message
// wrapped over lines, the text field of a prompt, the choice that stops a
// page's further dialogs, and the buttons at the bottom (the answer last, as
// Linux desktops order them). A right-to-left message mirrors the whole
// dialog. Pure geometry from the texts' measured sizes, so the window and the
// tests agree on where everything is.
#pragma once

#include "platform/engine/chromium/TextPainter.h"
#include "platform/engine/chromium/ui/UiText.h"

#include <string>

struct DialogBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// What one dialog shows; an empty cancelLabel gives a dialog with one button.
struct JsDialogContent {
    std::string title;
    std::string message;
    std::string acceptLabel = UiText(std::string())(UiWord::Ok);
    std::string cancelLabel;
    bool hasField = false;
    std::string fieldText;
    bool offerSuppress = false;
    std::string suppressLabel = UiText(std::string())(UiWord::PreventDialogs);
};

class JsDialogLayout {
public:
    enum class Part { None, Field, Suppress, Cancel, Accept };
    static constexpr int kWidth = 440;
    static constexpr int kPadding = 20;
    static constexpr int kMessageLines = 20;

    explicit JsDialogLayout(const JsDialogContent& content);

    Part At(int x, int y) const;

    static TextStyle TitleStyle();
    static TextStyle MessageStyle();
    static TextStyle LabelStyle();

    int width = kWidth;
    int height = 0;
    bool rightToLeft = false;
    DialogBox title;
    DialogBox message;
    DialogBox field;
    DialogBox suppress; // the check box and its label
    DialogBox suppressBox; // the check box alone
    DialogBox cancel;
    DialogBox accept;
};
