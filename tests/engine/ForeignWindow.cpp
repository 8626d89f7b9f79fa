#include "ForeignWindow.h"

#include <X11/extensions/XTest.h>

namespace {

Window MapParent(Display* display)
{
    if (!display)
        return 0;
    Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    return parent;
}

} // namespace

ForeignWindow::ForeignWindow()
    : display(XOpenDisplay(nullptr))
    , parent(MapParent(display))
{
}

ForeignWindow::~ForeignWindow()
{
    if (display) {
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }
}

std::pair<int, int> ForeignWindow::OnScreen(Window window, int x, int y) const
{
    int rootX = 0;
    int rootY = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    return { rootX, rootY };
}

void ForeignWindow::Click(std::pair<int, int> at, unsigned button) const
{
    XTestFakeMotionEvent(display, -1, at.first, at.second, 0);
    XTestFakeButtonEvent(display, button, True, 0);
    XTestFakeButtonEvent(display, button, False, 0);
    XFlush(display);
}
