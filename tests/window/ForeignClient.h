// A second X client for the tests: plays the main client (another process's
// windows) through its own plain Xlib connection, which the window layer
// knows nothing about.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>

class ForeignClient {
public:
    ForeignClient();
    ~ForeignClient();
    ForeignClient(const ForeignClient&) = delete;
    ForeignClient& operator=(const ForeignClient&) = delete;

    Display* display() const { return m_display; }
    // A mapped top-level that takes part in WM_DELETE_WINDOW.
    uint32_t CreateTopLevel(int x, int y, int width, int height);
    uint32_t CreateChild(uint32_t parent, int x, int y, int width, int height);
    void Destroy(uint32_t window);
    void Resize(uint32_t window, int width, int height);
    // Waits for a WM_DELETE_WINDOW request on `window`.
    bool WaitForDeleteRequest(uint32_t window, std::chrono::milliseconds timeout);

private:
    Display* m_display;
    Atom m_wmProtocols;
    Atom m_wmDeleteWindow;
};
