/*
 * Draws boxes with Cairo and text with Pango into one image in memory, which Show copies to a
 * window and Pixel reads back. Text, Measure and IsRightToLeft build their layouts through
 * MakeLayout, so a size measured in advance follows the same font, wrapping and cutting rules as
 * the drawing. Fill, Frame and Text set their own colour first and so do not depend on what was
 * drawn before. The image and its drawing context live in Surface from constructor to destructor.
 */
#include "platform/engine/chromium/TextPainter.h"

#include "platform/window/WinApi.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>

namespace {

constexpr const char* kFontFamily = "Sans";

// A layout is a reference-counted GObject, so it is released by dropping the reference, not with
// delete.
struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// Pango refuses text that is not UTF-8; a page's text may not be.
std::string ValidUtf8(const std::string& text)
{
    // The length is passed explicitly, so a zero byte inside the text counts as invalid too
    // instead of ending it.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    // The repaired copy has U+FFFD in place of the bad bytes. It is a new allocation that must go
    // back through g_free once copied.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

LayoutPtr MakeLayout(cairo_t* cr, const std::string& utf8, const TextStyle& style)
{
    LayoutPtr layout(pango_cairo_create_layout(cr));
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFontFamily);
    // An absolute size is in Pango units and ignores the font resolution: 13 pixels become 13 *
    // 1024 = 13312. A zero or negative size is raised to 1 pixel.
    pango_font_description_set_absolute_size(font, std::max(style.pixelSize, 1) * PANGO_SCALE);
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), font);
    // The layout has taken its own copy of the description, so this one can go.
    pango_font_description_free(font);
    std::string text = ValidUtf8(utf8);
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    // Without a width the layout keeps Pango's unlimited line length, and wrap and maxLines have
    // no effect.
    if (style.width > 0) {
        pango_layout_set_width(layout.get(), style.width * PANGO_SCALE);
        if (style.wrap) {
            // Lines break between words, and inside a word only when it is too long for the width
            // by itself.
            pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
            if (style.maxLines > 0) {
                // Pango reads a negative height as a number of lines for each paragraph, not as a
                // measure: maxLines 2 passes -2. It works only with ellipsizing on, hence the next
                // call.
                pango_layout_set_height(layout.get(), -style.maxLines);
                pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
            }
        } else {
            // Line breaks in the text no longer start a new line here, so the result stays one
            // line high.
            pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
            pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
        }
    }
    // With the automatic direction (Pango's default), left means the start
    // of each paragraph: right for a right-to-left one.
    pango_layout_set_alignment(layout.get(),
        style.align == TextStyle::Align::Centre    ? PANGO_ALIGN_CENTER
            : style.align == TextStyle::Align::End ? PANGO_ALIGN_RIGHT
                                                   : PANGO_ALIGN_LEFT);
    return layout;
}

TextExtent ExtentOf(PangoLayout* layout)
{
    TextExtent extent;
    // This is the logical size of the laid-out text, which can be narrower than the box it was
    // given.
    pango_layout_get_pixel_size(layout, &extent.width, &extent.height);
    extent.lines = pango_layout_get_line_count(layout);
    extent.missingGlyphs = pango_layout_get_unknown_glyphs_count(layout);
    return extent;
}

void SetColour(cairo_t* cr, uint32_t rgb)
{
    // Cairo takes channels from 0 to 1: 0x202124 gives 32/255, 33/255 and 36/255.
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

} // namespace

// The header only declares this type, which keeps Cairo out of it. The context is destroyed before
// the image it draws on.
struct TextPainter::Surface {
    cairo_surface_t* image = nullptr;
    cairo_t* cr = nullptr;
    ~Surface()
    {
        if (cr)
            cairo_destroy(cr);
        if (image)
            cairo_surface_destroy(image);
    }
};

TextPainter::TextPainter(int width, int height)
    : m_surface(std::make_unique<Surface>())
    , m_width(std::max(width, 1))
    , m_height(std::max(height, 1))
{
    // 32-bit pixels 0x00RRGGBB: the bytes DrawBitmap takes.
    m_surface->image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, m_width, m_height);
    m_surface->cr = cairo_create(m_surface->image);
    // A new image starts as all zeros, which would show as black.
    Fill(0, 0, m_width, m_height, 0xffffff);
}

// Defined here because destroying the unique_ptr needs the complete Surface.
TextPainter::~TextPainter() = default;

void TextPainter::Fill(int x, int y, int width, int height, uint32_t rgb)
{
    if (width <= 0 || height <= 0)
        return;
    cairo_t* cr = m_surface->cr;
    SetColour(cr, rgb);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
}

void TextPainter::Frame(int x, int y, int width, int height, uint32_t rgb, int lineWidth)
{
    if (lineWidth <= 0 || width <= 0 || height <= 0)
        return;
    cairo_t* cr = m_surface->cr;
    SetColour(cr, rgb);
    // The path runs through the middle of the line, which stays inside.
    double half = lineWidth / 2.0;
    // With x 0, width 10 and lineWidth 2 the path runs from 1 to 9, and the stroke's 1 pixel on
    // either side covers exactly 0 to 10.
    cairo_set_line_width(cr, lineWidth);
    cairo_rectangle(cr, x + half, y + half, width - lineWidth, height - lineWidth);
    cairo_stroke(cr);
}

TextExtent TextPainter::Text(int x, int y, const std::string& utf8, const TextStyle& style)
{
    cairo_t* cr = m_surface->cr;
    LayoutPtr layout = MakeLayout(cr, utf8, style);
    SetColour(cr, style.rgb);
    // Pango puts the layout's top-left corner at the current point, not the text's baseline.
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout.get());
    return ExtentOf(layout.get());
}

bool TextPainter::Show(HWND hwnd) const
{
    // Cairo may still hold back drawing; the bytes are complete only after a flush.
    cairo_surface_flush(m_surface->image);
    return DrawBitmap(hwnd, 0, 0, m_width, m_height, cairo_image_surface_get_data(m_surface->image),
               cairo_image_surface_get_stride(m_surface->image))
        != FALSE;
}

uint32_t TextPainter::Pixel(int x, int y) const
{
    // Outside the image the result is 0, the same value as a black pixel.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    cairo_surface_flush(m_surface->image);
    // The stride is in bytes and may exceed width * 4, so rows are found by it. The row offset is
    // computed in ptrdiff_t to keep the product from overflowing an int.
    const unsigned char* row = cairo_image_surface_get_data(m_surface->image)
        + static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(m_surface->image);
    // The top byte of an RGB24 pixel is undefined, so it is masked off.
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xffffff;
}

TextExtent TextPainter::Measure(const std::string& utf8, const TextStyle& style)
{
    // The layout only needs a context to take its font settings from; a 1 by 1 image does not
    // limit the measured size.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(image);
    TextExtent extent = ExtentOf(MakeLayout(cr, utf8, style).get());

    cairo_destroy(cr);
    cairo_surface_destroy(image);
    return extent;
}

bool TextPainter::IsRightToLeft(const std::string& utf8)
{
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(image);
    LayoutPtr layout = MakeLayout(cr, utf8, TextStyle {});
    // The line belongs to the layout, so its direction is read before the layout is released.
    PangoLayoutLine* first = pango_layout_get_line_readonly(layout.get(), 0);
    bool rtl = first && first->resolved_dir == PANGO_DIRECTION_RTL;
    layout.reset();
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    return rtl;
}
