// CBaseWnd binds one object to one system window: it registers window
// classes with one shared window procedure, creates the window with the
// object as creation parameter, links the object to the window from the
// window's first message on (through the user-data slot), routes every later
// message to the object's HandleMessage, and ties the two lifetimes: a window
// destroyed from outside deletes its object, an object deleted first
// destroys its window. All of it runs on the thread that created the window.
#pragma once

#include "platform/window/WinApi.h"

class CBaseWnd {
public:
    CBaseWnd() = default;
    CBaseWnd(const CBaseWnd&) = delete;
    CBaseWnd& operator=(const CBaseWnd&) = delete;

    // The base answers 0 to everything, without default processing. A derived
    // class must answer WM_NCCREATE with DefWindowProcW's TRUE, or the window
    // is not created.
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // Called with true when the window gets its final message; may come more
    // than once for one window.
    virtual bool OnClose(bool bRemove);
    // Destroys a window that is still attached.
    virtual ~CBaseWnd();

    // One registration per class name serves the whole process; a name that
    // is already registered counts as success.
    static bool RegisterWndClass(LPCWSTR className);
    // The arguments go unchanged to CreateWindowExW, with this object as the
    // creation parameter; returns the window, or 0. On failure the object is
    // never deleted by the window procedure: its owner deletes it.
    HWND CreateWnd(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
        int height, HWND parent, HMENU menu, HINSTANCE instance);
    static LRESULT StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    BYTE IsDeleteInDestructor = 0; // set by the destructor, so the final message does not delete again
    HWND m_hWnd = 0;

protected:
    // Leaves the window alive but no longer linked to this object, so the
    // object can be deleted without destroying the window and the window's
    // later messages never reach the deleted object.
    void DetachWindow();
};
