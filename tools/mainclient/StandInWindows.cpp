/*
 * Create opens the display and installs the counting error handler before it builds the object, so
 * a failed open returns nullptr and leaves nothing to tear down. A window id of 0 is the shared
 * mark for "gone": DestroyTopLevel clears the ids of the top-level and everything in it, and
 * drawing, area creation and lookup test for that. ProcessEvents drains the X queue without
 * blocking, redraws the banner and turns close requests into JSON reports for the caller.
 */
#include "tools/mainclient/StandInWindows.h"

#include "tools/mainclient/SessionCommand.h"
#include "tools/mainclient/XErrorTrap.h"

#include <X11/Xutil.h>

namespace mainclient {
namespace {

constexpr unsigned long kFrameColour = 0x2b3a4a; // top-level around the host area
constexpr unsigned long kHostColour = 0x101820; // host area before a page shows
constexpr unsigned long kDragColour = 0x4a3a2b;
constexpr unsigned long kBannerText = 0xe0e6ee;

} // namespace

std::unique_ptr<StandInWindows> StandInWindows::Create(
    const WindowLayout& layout, const std::string& title, std::string& error)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = XDisplayName(nullptr);
        error = std::string("cannot open the X display '") + (name ? name : "") + "' (is DISPLAY set?)";
        return nullptr;
    }
    // Must come before the first window request: Xlib's default handler ends the process on a
    // protocol error.
    XErrorTrap::InstallHandler();
    std::unique_ptr<StandInWindows> windows(new StandInWindows(display, layout));
    windows->CreateWindows(title);
    return windows;
}

StandInWindows::StandInWindows(Display* display, const WindowLayout& layout)
    : m_display(display)
    , m_layout(layout)
{
    // The atoms must exist before CreateWindows runs, since CreateTopLevel registers
    // m_wmDeleteWindow on the windows it makes.
    m_wmProtocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
    m_wmDeleteWindow = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
}

StandInWindows::~StandInWindows()
{
    XErrorTrap trap(m_display);
    // Does nothing when a close request has already destroyed the top-level; the drag and parking
    // windows are not its children and need their own calls.
    DestroyTopLevel();
    XDestroyWindow(m_display, m_dragWindow);
    XDestroyWindow(m_display, m_parking);
    XCloseDisplay(m_display);
}

Window StandInWindows::CreateTopLevel(
    int x, int y, int width, int height, unsigned long background, const std::string& title)
{
    Window root = DefaultRootWindow(m_display);
    Window window = XCreateSimpleWindow(m_display, root, x, y, width, height, 0, 0, background);
    XStoreName(m_display, window, title.c_str());
    XClassHint hint { const_cast<char*>("mainclient"), const_cast<char*>("Mainclient") };
    XSetClassHint(m_display, window, &hint);
    XSetWMProtocols(m_display, window, &m_wmDeleteWindow, 1);
    // Without a window manager the windows stay where we put them.
    XSizeHints position {};
    position.flags = USPosition | USSize;
    position.x = x;
    position.y = y;
    position.width = width;
    position.height = height;
    XSetWMNormalHints(m_display, window, &position);
    // Exposure events drive DrawBanner. Close requests come as ClientMessage events, which need no
    // mask.
    XSelectInput(m_display, window, StructureNotifyMask | ExposureMask);
    return window;
}

void StandInWindows::CreateWindows(const std::string& title)
{
    m_banner = title;
    const auto& host = m_layout.hostArea;
    m_topLevel = CreateTopLevel(0, 0, m_layout.width, m_layout.height, kFrameColour, title);
    // Right and bottom are exclusive edges: the default area { 8, 40, 1016, 712 } becomes a 1008
    // by 672 child at (8, 40).
    m_hostArea = XCreateSimpleWindow(m_display, m_topLevel, host.left, host.top, host.right - host.left,
        host.bottom - host.top, 0, 0, kHostColour);
    // Sits 20 pixels below the top-level, at y = 740 for the default height of 720, so the two
    // don't overlap.
    m_dragWindow = CreateTopLevel(0, m_layout.height + 20, m_layout.dragWidth, m_layout.dragHeight,
        kDragColour, title + " (drag window)");
    m_parking = CreateTopLevel(
        0, 0, host.right - host.left, host.bottom - host.top, kHostColour, title + " (parking)");
    // The child is mapped before its parent, so both appear together. The parking window is left
    // unmapped on purpose.
    XMapWindow(m_display, m_hostArea);
    XMapWindow(m_display, m_topLevel);
    XMapWindow(m_display, m_dragWindow);
    // Waits until the server has handled the requests, so the window ids are valid for other X
    // clients once Create returns.
    XSync(m_display, False);
}

void StandInWindows::DrawBanner()
{
    if (!m_topLevel)
        return;
    GC gc = XCreateGC(m_display, m_topLevel, 0, nullptr);
    XSetForeground(m_display, gc, kBannerText);
    // Y is the text's baseline; 26 keeps the line above the default host area, which starts at y =
    // 40.
    XDrawString(m_display, m_topLevel, gc, 12, 26, m_banner.c_str(), static_cast<int>(m_banner.size()));
    XFreeGC(m_display, gc);
}

std::vector<nlohmann::ordered_json> StandInWindows::ProcessEvents()
{
    std::vector<nlohmann::ordered_json> reports;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        switch (event.type) {
        case Expose:
            // The count tells how many Expose events of the same series still follow, so the
            // banner is drawn once, at the last one.
            if (event.xexpose.window == m_topLevel && event.xexpose.count == 0)
                DrawBanner();
            break;
        case ClientMessage:
            if (event.xclient.message_type == m_wmProtocols
                && static_cast<Atom>(event.xclient.data.l[0]) == m_wmDeleteWindow) {
                // CreateTopLevel registers the close protocol on the drag and parking windows too.
                // A request on one of those is reported with top_level false and its window stays.
                // The report is built before DestroyTopLevel, which zeroes the id it compares
                // with.
                Window target = event.xclient.window;
                reports.push_back({ { "event", kLocalEventCloseRequest }, { "window", target },
                    { "top_level", target == m_topLevel } });
                // A main client closes its window when asked to.
                if (target == m_topLevel)
                    DestroyTopLevel();
            }
            break;
        default:
            break;
        }
    }
    return reports;
}

void StandInWindows::DestroyTopLevel()
{
    if (!m_topLevel)
        return;
    // The server destroys all subwindows along with the top-level, so the host area and named
    // areas only need to be forgotten here.
    XDestroyWindow(m_display, m_topLevel);
    XFlush(m_display);
    m_topLevel = 0;
    m_hostArea = 0;
    m_areas.clear();
}

bool StandInWindows::CreateArea(const std::string& name, const commands::WireRect& rect, std::string& error)
{
    // The fixed names are tested apart from Lookup because it returns 0 for "host" and "top" once
    // those windows are destroyed. Without the test, an area could take such a name and Lookup
    // would never find it.
    if (Lookup(name) != 0 || name == "host" || name == "top" || name == "drag") {
        error = "there is already a window named " + name;
        return false;
    }
    if (!m_topLevel) {
        error = "the top-level window has been destroyed";
        return false;
    }
    Window area = XCreateSimpleWindow(m_display, m_topLevel, rect.left, rect.top, rect.right - rect.left,
        rect.bottom - rect.top, 0, 0, kHostColour);
    XMapWindow(m_display, area);
    XSync(m_display, False);
    m_areas[name] = area;
    return true;
}

Window StandInWindows::Lookup(const std::string& name) const
{
    if (name == "host")
        return m_hostArea;
    if (name == "top")
        return m_topLevel;
    if (name == "drag")
        return m_dragWindow;
    auto area = m_areas.find(name);
    return area == m_areas.end() ? 0 : area->second;
}

bool StandInWindows::DestroyArea(const std::string& name)
{
    // The host area is not in m_areas, so it needs its own branch. "top", "drag" and an already
    // destroyed "host" fall through to the map, where CreateArea never lets them in, and give
    // false.
    if (name == "host" && m_hostArea) {
        XDestroyWindow(m_display, m_hostArea);
        XFlush(m_display);
        m_hostArea = 0;
        return true;
    }
    auto area = m_areas.find(name);
    if (area == m_areas.end())
        return false;
    XDestroyWindow(m_display, area->second);
    XFlush(m_display);
    m_areas.erase(area);
    return true;
}

std::optional<std::pair<int, int>> StandInWindows::SizeOf(Window window) const
{
    // The id may belong to a window that has since vanished; the trap counts the resulting error
    // and the caller gets nothing back. A zero id is turned away before any attribute request is
    // made.
    XErrorTrap trap(m_display);
    XWindowAttributes attrs {};
    if (!window || !XGetWindowAttributes(m_display, window, &attrs) || trap.Failed())
        return std::nullopt;
    return std::make_pair(attrs.width, attrs.height);
}

} // namespace mainclient
