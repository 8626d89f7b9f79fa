// Where one of the layer's pop-ups for a page element goes (a select's
// list, a calendar, a colour palette): the element's box on the screen,
// the page's font size and direction there, and whether the pop-up takes
// the keyboard. Below() puts a pop-up right below the element (above it
// where the screen ends), on the element's start edge (its right edge for
// right-to-left text), kept on the screen.
#pragma once

#include "platform/window/WinTypes.h"

struct PopupPlacement {
    RECT element {}; // on the screen
    int pixelSize = 13;
    bool rightToLeft = false;
    bool takesKeyboard = true;

    POINT Below(int width, int height) const;
};
