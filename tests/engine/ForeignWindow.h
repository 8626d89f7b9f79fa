// The main client's window as the engine tests see it: a top-level X window
// made by a connection of the test's own, for browsers to be children of,
// and the pointer clicks the tests make on the screen through XTest. display
// is null when there is no X server.
#pragma once

#include <X11/Xlib.h>

#include <utility>

class ForeignWindow {
public:
    ForeignWindow();
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    // Screen position of x, y in window (any window of the screen).
    std::pair<int, int> OnScreen(Window window, int x, int y) const;
    // Moves the pointer to at and clicks button there.
    void Click(std::pair<int, int> at, unsigned button) const;

    Display* const display;
    const Window parent;
};
