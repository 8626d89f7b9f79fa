/*
 * Lets the user choose a colour by swatch or by hex text, and hands it back as "#rrggbb" through
 * Finish. The typed text is what Enter picks, and m_cursor only marks the swatch it came from:
 * moving the cursor rewrites the text, while editing the text sets the cursor to -1. The static
 * box methods serve both drawing and hit-testing, so the two agree on where things are.
 */
#include "platform/engine/chromium/ui/ColourPickerWindow.h"

#include "platform/engine/chromium/TextPainter.h"
#include "platform/engine/chromium/ui/DialogParts.h"
#include "platform/window/WinApi.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

constexpr char16_t kClassName[] = u"ZumbraEngineColours";
constexpr int kEntryHeight = 28;
// A '#' and six digits, the length of what Hex returns.
constexpr size_t kMaxTyped = 7;

} // namespace

// Columns are hues (red, orange, yellow, green, teal, blue, purple, grey),
// rows shades from light to dark.
const uint32_t ColourPickerWindow::kPalette[kColumns * kRows] = {
    0xf4c7c3, 0xfce8b2, 0xfff2cc, 0xb7e1cd, 0xb2ebf2, 0xc6dafc, 0xe1bee7, 0xffffff,
    0xe67c73, 0xf7cb4d, 0xffe066, 0x57bb8a, 0x4dd0e1, 0x7baaf7, 0xba68c8, 0xcccccc,
    0xdb4437, 0xf4b400, 0xffd600, 0x0f9d58, 0x00acc1, 0x4285f4, 0x9c27b0, 0x999999,
    0xa52714, 0xe37400, 0xc79a00, 0x0b8043, 0x00838f, 0x3367d6, 0x6a1b9a, 0x555555,
    0x6d1b10, 0x8d4a00, 0x7a5f00, 0x055e2f, 0x005662, 0x1c3aa9, 0x3e0d5c, 0x000000,
};

int ColourPickerWindow::Width()
{
    // Each swatch brings a gap with it and the last one is taken off: 16 + 8 * 28 - 4 = 236.
    return 2 * kPadding + kColumns * (kSwatch + kGap) - kGap;
}

int ColourPickerWindow::Height()
{
    // Here the last row keeps its gap and one more is added, so the entry sits 8 pixels below the
    // palette. EntryBox computes its top the same way and must change with this.
    return 2 * kPadding + kRows * (kSwatch + kGap) + kGap + kEntryHeight;
}

DialogBox ColourPickerWindow::SwatchBox(int index)
{
    return { kPadding + (index % kColumns) * (kSwatch + kGap), kPadding + (index / kColumns) * (kSwatch + kGap),
        kSwatch, kSwatch };
}

DialogBox ColourPickerWindow::EntryBox()
{
    int top = kPadding + kRows * (kSwatch + kGap) + kGap;
    // Leaves room for the square colour sample, kEntryHeight wide, that Render draws at the left
    // edge.
    int left = kPadding + kEntryHeight + kGap * 2;
    return { left, top, Width() - kPadding - left, kEntryHeight };
}

std::string ColourPickerWindow::Hex(uint32_t rgb)
{
    // Room for '#', six digits and the terminating null; the mask below keeps the number to six
    // digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", rgb & 0xffffff);
    return text;
}

std::optional<uint32_t> ColourPickerWindow::Parse(const std::string& text)
{
    std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    // Checking length and digits first means std::stoul cannot throw, and refuses forms it would
    // take, such as "0x12ab". Short forms like "#fff" are refused as well.
    if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    return static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
}

ColourPickerWindow::ColourPickerWindow(
    const std::string& value, const PopupPlacement& placement, std::function<void(const std::string&)> done)
    : PickerWindow(std::move(done))
{
    // A value that does not parse counts as black, which is also the last swatch, so the cursor
    // starts there. A colour outside the palette leaves the cursor at -1.
    std::optional<uint32_t> colour = Parse(value);
    m_typed = Hex(colour.value_or(0));
    const uint32_t* found = std::find(std::begin(kPalette), std::end(kPalette), colour.value_or(0));
    m_cursor = found == std::end(kPalette) ? -1 : static_cast<int>(found - std::begin(kPalette));
    OpenBelow(kClassName, kWindowName, placement, Width(), Height());
}

void ColourPickerWindow::Click(int x, int y)
{
    // A click in the gaps between swatches or on the entry matches no box and does nothing.
    for (int i = 0; i < kColumns * kRows; ++i)
        if (SwatchBox(i).Contains(x, y)) {
            Finish(Hex(kPalette[i]));
            return;
        }
}

void ColourPickerWindow::MoveCursor(int columns, int rows)
{
    if (m_cursor < 0) {
        // With no swatch marked, the first arrow press goes to the first swatch, whichever arrow
        // it is.
        m_cursor = 0;
    } else {
        // Column and row are clamped apart, so Right on swatch 7 stays there instead of wrapping
        // to swatch 8 in the next row.
        int column = std::clamp(m_cursor % kColumns + columns, 0, kColumns - 1);
        int row = std::clamp(m_cursor / kColumns + rows, 0, kRows - 1);
        m_cursor = row * kColumns + column;
    }
    m_typed = Hex(kPalette[m_cursor]);
    Paint();
}

void ColourPickerWindow::Key(WPARAM key)
{
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
        MoveCursor(key == VK_RIGHT ? 1 : -1, 0);
        break;
    case VK_UP:
    case VK_DOWN:
        MoveCursor(0, key == VK_DOWN ? 1 : -1);
        break;
    case VK_BACK:
        if (!m_typed.empty())
            m_typed.pop_back();
        m_cursor = -1;
        Paint();
        break;
    case VK_RETURN:
        // Passing the text through Parse and Hex gives "1A2B3C" and "#1a2b3c" the same result.
        // Text that is no colour leaves the pop-up open.
        if (std::optional<uint32_t> colour = Parse(m_typed))
            Finish(Hex(*colour));
        break;
    default:
        break;
    }
}

void ColourPickerWindow::Character(char16_t c)
{
    // The range test comes first because isxdigit is defined only for unsigned char values and
    // EOF.
    if (c >= 0x80 || (c != '#' && !std::isxdigit(static_cast<int>(c))))
        return;
    // A '#' or a full entry starts the text anew.
    if (c == '#' || m_typed.size() >= kMaxTyped)
        m_typed.clear();
    m_typed.push_back(static_cast<char>(std::tolower(static_cast<int>(c))));
    m_cursor = -1;
    Paint();
}

void ColourPickerWindow::Render(TextPainter& painter) const
{
    painter.Fill(0, 0, Width(), Height(), 0xffffff);
    painter.Frame(0, 0, Width(), Height(), DialogParts::kBorder);
    for (int i = 0; i < kColumns * kRows; ++i) {
        DialogBox box = SwatchBox(i);
        painter.Fill(box.x, box.y, box.width, box.height, kPalette[i]);
        painter.Frame(box.x, box.y, box.width, box.height, 0xdadce0);
        // The ring reaches 3 pixels outside the swatch and the gap is 4, so the swatches painted
        // after it do not cover it.
        if (i == m_cursor)
            DialogParts::Ring(painter, box);
    }
    DialogBox entry = EntryBox();
    std::optional<uint32_t> colour = Parse(m_typed);
    // The sample turns white and the text red while the entry is not a complete colour.
    painter.Fill(kPadding, entry.y, kEntryHeight, kEntryHeight, colour.value_or(0xffffff));
    painter.Frame(kPadding, entry.y, kEntryHeight, kEntryHeight, DialogParts::kFieldBorder);
    painter.Frame(entry.x, entry.y, entry.width, entry.height, DialogParts::kAccent, 2);
    TextStyle style = JsDialogLayout::LabelStyle();
    style.wrap = false;
    style.rgb = colour ? 0x202124 : 0xc5221f;
    TextExtent size = TextPainter::Measure(m_typed, style);
    painter.Text(entry.x + 8, entry.y + (entry.height - size.height) / 2, m_typed, style);
    // The caret, placed by the measured width because the text is edited only at its end.
    painter.Fill(entry.x + 8 + size.width, entry.y + 5, 1, entry.height - 10, 0x202124);
}

