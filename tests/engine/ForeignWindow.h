// The main client's window as the engine tests see it: a top-level X window
// made by a connection of the test's own, for browsers to be children of,
// and the pointer clicks the tests make on the screen through XTest. display
// is null when there is no X server.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <utility>
#include <vector>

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
    // Presses and releases each key in turn; shift holds Shift around them.
    void Keys(const std::vector<KeySym>& keys, bool shift = false) const;
    // The top-level window of the screen whose name is title, waiting up to
    // timeoutMs for it to appear; 0 when none did.
    Window TopLevelNamed(const std::string& title, int timeoutMs = 0) const;

    Display* const display;
    const Window parent;
};
