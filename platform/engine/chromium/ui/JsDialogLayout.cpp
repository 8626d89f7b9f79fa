/*
 * Computes the dialog's boxes from measured text, working downwards with a running y that ends as
 * the dialog's height. Optional parts that are absent keep a zero-sized box and take no vertical
 * space. Everything is placed left to right first and mirrored at the end for a right-to-left
 * message. At maps a point back to a part using the same boxes.
 */
#include "platform/engine/chromium/ui/JsDialogLayout.h"

#include <algorithm>

namespace {

constexpr int kGap = 12;
constexpr int kFieldHeight = 28;
constexpr int kCheckSize = 16;
constexpr int kButtonHeight = 32;
constexpr int kButtonMinWidth = 84;
constexpr int kButtonPadding = 16;
constexpr int kButtonGap = 8;

// The label plus padding on both sides, but at least the minimum: a 40 pixel label gives 72 and so
// 84, a 60 pixel label gives 92.
int ButtonWidth(const std::string& label)
{
    return std::max(kButtonMinWidth,
        TextPainter::Measure(label, JsDialogLayout::LabelStyle()).width + 2 * kButtonPadding);
}

// Mirrors a box left to right within the dialog.
void Mirror(DialogBox& box, int width)
{
    // Absent parts have width 0 and must stay at zero. An accept box at x 336 with width 84 moves
    // to 440 - 336 - 84 = 20.
    if (box.width > 0)
        box.x = width - box.x - box.width;
}

} // namespace

TextStyle JsDialogLayout::TitleStyle()
{
    TextStyle style;
    style.pixelSize = 15;
    style.bold = true;
    style.width = kWidth - 2 * kPadding;
    style.wrap = false;
    return style;
}

// Measuring and drawing need this same style, or the wrapped lines would not fit the height
// reserved for them.
TextStyle JsDialogLayout::MessageStyle()
{
    TextStyle style;
    style.pixelSize = 13;
    style.width = kWidth - 2 * kPadding;
    style.maxLines = kMessageLines;
    return style;
}

TextStyle JsDialogLayout::LabelStyle()
{
    TextStyle style;
    style.pixelSize = 13;
    return style;
}

JsDialogLayout::JsDialogLayout(const JsDialogContent& content)
{
    const int inner = kWidth - 2 * kPadding;
    rightToLeft = TextPainter::IsRightToLeft(content.message);
    int y = kPadding;
    TextExtent titleSize = TextPainter::Measure(content.title, TitleStyle());
    title = { kPadding, y, inner, titleSize.height };
    y += titleSize.height + kGap;
    if (!content.message.empty()) {
        TextExtent messageSize = TextPainter::Measure(content.message, MessageStyle());
        message = { kPadding, y, inner, messageSize.height };
        y += messageSize.height + kGap;
    }
    if (content.hasField) {
        field = { kPadding, y, inner, kFieldHeight };
        y += kFieldHeight + kGap;
    }
    if (content.offerSuppress) {
        TextExtent label = TextPainter::Measure(content.suppressLabel, LabelStyle());
        int rowHeight = std::max(kCheckSize, label.height);
        // The check box is centred in its row: with a label 20 high, the 16 pixel box starts 2
        // below the row's top.
        suppressBox = { kPadding, y + (rowHeight - kCheckSize) / 2, kCheckSize, kCheckSize };
        // The clickable area spans the check box, an 8 pixel gap and the label, cut off at the
        // inner width.
        suppress = { kPadding, y, std::min(inner, kCheckSize + 8 + label.width), rowHeight };
        y += rowHeight + kGap;
    }
    y += 4;
    int acceptWidth = ButtonWidth(content.acceptLabel);
    // Buttons are placed from the right edge inwards, so cancel below depends on accept.x being
    // set already.
    accept = { kWidth - kPadding - acceptWidth, y, acceptWidth, kButtonHeight };
    if (!content.cancelLabel.empty()) {
        int cancelWidth = ButtonWidth(content.cancelLabel);
        cancel = { accept.x - kButtonGap - cancelWidth, y, cancelWidth, kButtonHeight };
    }
    height = y + kButtonHeight + kPadding;
    // Mirroring has to come last, since the positions above assume left to right; it puts accept
    // at the left edge with cancel to its right.
    if (rightToLeft)
        for (DialogBox* box : { &title, &message, &field, &suppress, &suppressBox, &cancel, &accept })
            Mirror(*box, width);
}

// Takes dialog coordinates. The title, the message and the gaps give None.
JsDialogLayout::Part JsDialogLayout::At(int x, int y) const
{
    if (accept.Contains(x, y))
        return Part::Accept;
    if (cancel.width > 0 && cancel.Contains(x, y))
        return Part::Cancel;
    if (field.width > 0 && field.Contains(x, y))
        return Part::Field;
    if (suppress.width > 0 && suppress.Contains(x, y))
        return Part::Suppress;
    return Part::None;
}
