// An X client that owns a selection (PRIMARY, CLIPBOARD) for as long as it
// lives and never answers a request for it, as a hung program would.
#pragma once

#include <X11/Xlib.h>

class SilentSelectionOwner {
public:
    explicit SilentSelectionOwner(const char* selection);
    ~SilentSelectionOwner();
    SilentSelectionOwner(const SilentSelectionOwner&) = delete;
    SilentSelectionOwner& operator=(const SilentSelectionOwner&) = delete;

private:
    Display* m_display;
};
