// The stand-in's own X windows, as the main client has them: a top-level
// window with a host area child into which browser windows are created, a
// parking window (never shown) that receives the engine windows of closing
// browsers, and a drag window that caption dragging may move. It also
// answers the window manager's close protocol on the top-level, which is
// how a page's "js_close" reaches the main client.
#pragma once

#include "commands/CommandSet.h"

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>
#include <X11/Xlib.h>

namespace mainclient {

struct WindowLayout {
    int width = 1024; // top-level
    int height = 720;
    commands::WireRect hostArea { 8, 40, 1016, 712 }; // in the top-level
    int dragWidth = 400;
    int dragHeight = 60;
};

class StandInWindows {
public:
    // Opens the display ($DISPLAY) and creates and shows the windows;
    // nullptr with `error` set when there is no display.
    static std::unique_ptr<StandInWindows> Create(
        const WindowLayout& layout, const std::string& title, std::string& error);
    ~StandInWindows();

    StandInWindows(const StandInWindows&) = delete;
    StandInWindows& operator=(const StandInWindows&) = delete;

    Display* GetDisplay() const { return m_display; }
    int ConnectionFd() const { return ConnectionNumber(m_display); }
    Window TopLevel() const { return m_topLevel; }
    Window HostArea() const { return m_hostArea; }
    Window DragWindow() const { return m_dragWindow; }
    Window Parking() const { return m_parking; }
    bool TopLevelAlive() const { return m_topLevel != 0; }

    // Handles every queued X event; returns the events to report (a close
    // request on the top-level, answered by destroying it).
    std::vector<nlohmann::ordered_json> ProcessEvents();

    // Destroys the top-level window and with it the host area and every
    // browser window inside it.
    void DestroyTopLevel();

    // A further shown child of the top-level at `rect` (top-level
    // coordinates), named for later commands; false with `error` set when
    // the name is taken or the top-level is gone.
    bool CreateArea(const std::string& name, const commands::WireRect& rect, std::string& error);
    // The window a name stands for: "host" (the host area), "top", "drag", or
    // an area; 0 when there is none (also once it is destroyed).
    Window Lookup(const std::string& name) const;
    // Destroys an area and every browser window inside it.
    bool DestroyArea(const std::string& name);
    // Width and height of a window of ours, or nothing when it is gone.
    std::optional<std::pair<int, int>> SizeOf(Window window) const;

private:
    StandInWindows(Display* display, const WindowLayout& layout);
    void CreateWindows(const std::string& title);
    Window CreateTopLevel(
        int x, int y, int width, int height, unsigned long background, const std::string& title);
    void DrawBanner();

    Display* m_display;
    WindowLayout m_layout;
    std::string m_banner;
    Atom m_wmProtocols = 0;
    Atom m_wmDeleteWindow = 0;
    Window m_topLevel = 0;
    Window m_hostArea = 0;
    Window m_dragWindow = 0;
    Window m_parking = 0;
    std::map<std::string, Window> m_areas;
};

} // namespace mainclient
