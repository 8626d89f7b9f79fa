// A top-level window tied to the object that owns it, for the engine's own
// small windows (the context menu, the page dialog): it registers the window
// class the first time, routes the window's messages to the owner's
// HandleMessage, and on Close detaches the window before destroying it so no
// message reaches an object that is going away. Lives on the engine UI thread.
#pragma once

#include "platform/window/WinTypes.h"

class OwnedWindow {
public:
    OwnedWindow(const OwnedWindow&) = delete;
    OwnedWindow& operator=(const OwnedWindow&) = delete;

protected:
    OwnedWindow() = default;
    virtual ~OwnedWindow();

    // Creates the window (registering className on first use); false when
    // either fails. Call it from the owner's constructor body, once. A
    // top-level owner makes the window transient for it.
    bool Open(const char16_t* className, const char16_t* title, DWORD style, int x, int y, int width,
        int height, HWND owner = 0);
    // Destroys the window, if there is one, without it calling back.
    void Close();
    // Messages of the window while it is open; the default handling is the
    // owner's to call.
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;

    HWND m_hwnd = 0;

private:
    static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};
