#include "platform/engine/chromium/TextPainter.h"

#include "platform/window/XDisplayAccess.h"

namespace {

// The Latin-1 characters of a UTF-8 text; others become '?'.
std::string Latin1(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            out.push_back(cp < 0x100 ? static_cast<char>(cp) : '?');
            ++i;
        } else if ((c & 0xC0) != 0x80) {
            out.push_back('?');
        }
    }
    return out;
}

} // namespace

TextPainter::TextPainter(HWND hwnd)
    : m_display(GetThreadXDisplay())
    , m_window(hwnd)
{
    if (m_display && hwnd)
        m_gc = XCreateGC(m_display, m_window, 0, nullptr);
    else
        m_display = nullptr;
}

TextPainter::~TextPainter()
{
    if (!m_display)
        return;
    XFreeGC(m_display, m_gc);
    XFlush(m_display);
}

void TextPainter::Fill(int x, int y, int width, int height, bool black)
{
    if (!m_display || width <= 0 || height <= 0)
        return;
    int screen = DefaultScreen(m_display);
    XSetForeground(m_display, m_gc, black ? BlackPixel(m_display, screen) : WhitePixel(m_display, screen));
    XFillRectangle(
        m_display, m_window, m_gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void TextPainter::Frame(int x, int y, int width, int height)
{
    if (!m_display || width <= 1 || height <= 1)
        return;
    XSetForeground(m_display, m_gc, BlackPixel(m_display, DefaultScreen(m_display)));
    XDrawRectangle(
        m_display, m_window, m_gc, x, y, static_cast<unsigned>(width - 1), static_cast<unsigned>(height - 1));
}

void TextPainter::Text(int x, int y, const std::string& utf8)
{
    if (!m_display)
        return;
    std::string text = Latin1(utf8);
    XSetForeground(m_display, m_gc, BlackPixel(m_display, DefaultScreen(m_display)));
    XDrawString(m_display, m_window, m_gc, x, y, text.c_str(), static_cast<int>(text.size()));
}
