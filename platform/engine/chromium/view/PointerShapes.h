// The pointer's shape over a browser's window, as the page asks for it with
// a CSS cursor name: the X cursor of that name from the cursor theme
// (libXcursor; the freedesktop names first, then the older X ones; wait and
// progress animate), else
// the X server's own cursor font, and an empty cursor for "none". Each
// cursor carries its CSS name (XFixes), so other programs and the tests can
// tell the shape. Cursors are made once per name; on the thread that owns
// the window.
#pragma once

#include <map>
#include <string>

class PointerShapes {
public:
    explicit PointerShapes(unsigned long window);
    ~PointerShapes();
    PointerShapes(const PointerShapes&) = delete;
    PointerShapes& operator=(const PointerShapes&) = delete;

    // Shows the shape named `css` (unknown names show "default").
    void Show(const std::string& css);

private:
    unsigned long Make(const std::string& css);

    struct _XDisplay* m_display;
    unsigned long m_window;
    std::string m_shown;
    std::map<std::string, unsigned long> m_cursors;
};
