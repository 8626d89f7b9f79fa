// The engine's own colour pop-up for a page's <input type=color>: a
// borderless window right below the element with a palette of swatches
// (eight hues in five shades, greys last) and, below it, the colour's hex
// text in an entry beside a sample of it. A click on a swatch picks it;
// the arrows move over the palette (the entry follows), typed hex digits
// edit the entry, Enter picks the entry's colour when it is one
// ("#1a2b3c" or "1a2b3c"), Escape or losing the focus dismisses. Lives on
// the engine UI thread.
#pragma once

#include "platform/engine/chromium/ui/JsDialogLayout.h"
#include "platform/engine/chromium/ui/PickerWindow.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class ColourPickerWindow : public PickerWindow {
public:
    static constexpr const char16_t* kWindowName = u"colours";
    static constexpr int kColumns = 8;
    static constexpr int kRows = 5;
    static constexpr int kSwatch = 24;
    static constexpr int kGap = 4;
    static constexpr int kPadding = 8;
    static const uint32_t kPalette[kColumns * kRows];

    // done(value) runs once: the picked colour as "#rrggbb", or an empty
    // text when dismissed.
    ColourPickerWindow(
        const std::string& value, const PopupPlacement& placement, std::function<void(const std::string&)> done);
    static DialogBox SwatchBox(int index);
    static DialogBox EntryBox();
    static int Width();
    static int Height();
    // "#rrggbb" of a colour, and the colour of a hex text.
    static std::string Hex(uint32_t rgb);
    static std::optional<uint32_t> Parse(const std::string& text);

private:
    void Render(TextPainter& painter) const override;
    void Click(int x, int y) override;
    void Key(WPARAM key) override;
    void Character(char16_t c) override;
    void MoveCursor(int columns, int rows);

    int m_cursor = -1; // the swatch the keys are on
    std::string m_typed;
};
