// What a key does in one of the layer's lists that take the keyboard (the
// context menu, a select's list): the arrows move the highlight a row, Page
// Up and Page Down a page, Home and End to the ends; Enter and Space pick
// the highlighted row, Escape closes the list without a pick. Each list
// decides how a move lands (wrapping, skipping rows that cannot be picked).
// Pure, no window.
#pragma once

#include "platform/window/WinTypes.h"

class ListKeys {
public:
    enum class Action { None, Move, Pick, Cancel };
    struct Meaning {
        Action action = Action::None;
        int rows = 0; // for Move: how far, negative upwards
    };

    // rowsShown: the rows a page holds; count: the rows in all.
    static Meaning Read(WPARAM key, int rowsShown, int count);
};
