/*
 * Show turns a CSS name into an X cursor and defines it on the window, while Make finds or builds
 * the cursor and caches it under that name. Building goes from the theme's names in order to the
 * server's cursor font, with "none" drawn separately. The cache owns its cursors until the
 * destructor frees them, so each must be stored under one name only.
 */
#include "platform/engine/chromium/view/PointerShapes.h"

#include "platform/window/XDisplayAccess.h"

#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrender.h>
#include <X11/Xcursor/Xcursor.h>

#include <initializer_list>
#include <vector>

namespace {

// One CSS name with its sources: theme names in order of preference, then the cursor font's glyph
// for when the theme has none of them.
struct Shape {
    const char* css;
    std::initializer_list<const char*> themeNames;
    unsigned coreShape;
};

// "default" has to stay first: Make starts from row 0 and reads it as "not found" for other names.
const Shape kShapes[] = {
    { "default", { "default", "left_ptr" }, XC_left_ptr },
    { "pointer", { "pointer", "hand2" }, XC_hand2 },
    { "text", { "text", "xterm" }, XC_xterm },
    { "vertical-text", { "vertical-text" }, XC_xterm },
    { "crosshair", { "crosshair", "cross" }, XC_crosshair },
    { "cell", { "cell", "plus" }, XC_plus },
    { "move", { "move", "fleur" }, XC_fleur },
    { "all-scroll", { "all-scroll", "fleur" }, XC_fleur },
    { "grab", { "grab", "openhand", "hand1" }, XC_hand1 },
    { "grabbing", { "grabbing", "closedhand" }, XC_fleur },
    { "wait", { "wait", "watch" }, XC_watch },
    { "progress", { "progress", "left_ptr_watch" }, XC_watch },
    { "not-allowed", { "not-allowed", "crossed_circle" }, XC_X_cursor },
    { "no-drop", { "no-drop", "not-allowed", "crossed_circle" }, XC_X_cursor },
    { "help", { "help", "question_arrow" }, XC_question_arrow },
    { "context-menu", { "context-menu" }, XC_left_ptr },
    { "copy", { "copy" }, XC_left_ptr },
    { "alias", { "alias" }, XC_left_ptr },
    { "zoom-in", { "zoom-in" }, XC_left_ptr },
    { "zoom-out", { "zoom-out" }, XC_left_ptr },
    { "n-resize", { "n-resize", "top_side" }, XC_top_side },
    { "s-resize", { "s-resize", "bottom_side" }, XC_bottom_side },
    { "e-resize", { "e-resize", "right_side" }, XC_right_side },
    { "w-resize", { "w-resize", "left_side" }, XC_left_side },
    { "ne-resize", { "ne-resize", "top_right_corner" }, XC_top_right_corner },
    { "nw-resize", { "nw-resize", "top_left_corner" }, XC_top_left_corner },
    { "se-resize", { "se-resize", "bottom_right_corner" }, XC_bottom_right_corner },
    { "sw-resize", { "sw-resize", "bottom_left_corner" }, XC_bottom_left_corner },
    { "ew-resize", { "ew-resize", "sb_h_double_arrow" }, XC_sb_h_double_arrow },
    { "ns-resize", { "ns-resize", "sb_v_double_arrow" }, XC_sb_v_double_arrow },
    { "col-resize", { "col-resize", "sb_h_double_arrow" }, XC_sb_h_double_arrow },
    { "row-resize", { "row-resize", "sb_v_double_arrow" }, XC_sb_v_double_arrow },
    { "nesw-resize", { "nesw-resize", "fd_double_arrow" }, XC_sizing },
    { "nwse-resize", { "nwse-resize", "bd_double_arrow" }, XC_sizing },
};

Cursor Empty(Display* display, Window window)
{
    // One zero bit serves as both source and mask, so the cursor paints no pixel.
    char bits = 0;
    Pixmap blank = XCreateBitmapFromData(display, window, &bits, 1, 1);
    XColor black {};
    Cursor cursor = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
    // The pixmap can go at once; X lets it be freed as soon as the cursor is made.
    XFreePixmap(display, blank);
    return cursor;
}

// The theme's cursor `name`; an animated one (wait, progress) is put
// together here so that each frame carries the CSS name too.
Cursor Themed(Display* display, const char* name, const char* css)
{
    XcursorImages* images
        = XcursorLibraryLoadImages(name, XcursorGetTheme(display), XcursorGetDefaultSize(display));
    // Zero tells Make to try the next name.
    if (!images)
        return 0;
    Cursor cursor = 0;
    if (images->nimage == 1) {
        cursor = XcursorImageLoadCursor(display, images->images[0]);
    } else if (XcursorCursors* frames = XcursorImagesLoadCursors(display, images)) {
        std::vector<XAnimCursor> animation;
        // Bounded by both counts, since each frame is paired with the delay of the image at the
        // same index.
        for (int i = 0; i < frames->ncursor && i < images->nimage; ++i) {
            XFixesSetCursorName(display, frames->cursors[i], css);
            animation.push_back({ frames->cursors[i], images->images[i]->delay });
        }
        if (!animation.empty())
            cursor = XRenderCreateAnimCursor(display, static_cast<int>(animation.size()), animation.data());
        XcursorCursorsDestroy(frames); // the animation keeps its frames
    }
    XcursorImagesDestroy(images);
    return cursor;
}

} // namespace

PointerShapes::PointerShapes(unsigned long window)
    : m_display(GetThreadXDisplay())
    , m_window(window)
{
}

PointerShapes::~PointerShapes()
{
    // Without a display Show returns early too, so there are no cursors to free.
    if (!m_display)
        return;
    for (const auto& [css, cursor] : m_cursors)
        XFreeCursor(m_display, cursor);
}

void PointerShapes::Show(const std::string& css)
{
    // m_shown is the name asked for, not the one found, so an unknown name asked for again also
    // stops here.
    if (!m_display || !m_window || css == m_shown)
        return;
    unsigned long cursor = Make(css);
    // On failure the old shape and m_shown stay, so the same name is tried again next time.
    if (!cursor)
        return;
    m_shown = css;
    XDefineCursor(m_display, m_window, cursor);
    // Sends the request now; otherwise it could sit in Xlib's buffer until later traffic.
    XFlush(m_display);
}

unsigned long PointerShapes::Make(const std::string& css)
{
    auto known = m_cursors.find(css);
    if (known != m_cursors.end())
        return known->second;
    Cursor cursor = 0;
    if (css == "none") {
        cursor = Empty(m_display, m_window);
    } else {
        const Shape* shape = &kShapes[0];
        for (const Shape& candidate : kShapes)
            if (css == candidate.css)
                shape = &candidate;
        // The unknown name is not cached: a second entry for the same cursor would make the
        // destructor free it twice. The recursion ends at once, as "default" is in the table.
        if (shape == &kShapes[0] && css != "default")
            return Make("default");
        // The first name that loads wins: "grab" tries "grab", "openhand" and "hand1", then the
        // font's XC_hand1.
        for (const char* name : shape->themeNames)
            if (!cursor)
                cursor = Themed(m_display, name, shape->css);
        if (!cursor)
            cursor = XCreateFontCursor(m_display, shape->coreShape);
    }
    if (cursor) {
        // A cursor loaded under an older name, such as "hand2", is renamed to the CSS name
        // "pointer" here.
        XFixesSetCursorName(m_display, cursor, css.c_str());
        m_cursors.emplace(css, cursor);
    }
    return cursor;
}
