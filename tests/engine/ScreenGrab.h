// What a window of the test screen shows: its pixels read back from the X
// server (0xRRGGBB), compared with an image the test drew, and saved as a
// PNG for a person to look at.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

class TextPainter;

struct ScreenGrab {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    static ScreenGrab Grab(Display* display, Window window);
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Pixels of the w x h box at x, y that differ from the painter's.
    int Differences(const TextPainter& painter, int x, int y, int w, int h) const;
    // Into $ZUMBRA_TEST_SHOTS (default: the working folder); false on failure.
    bool SavePng(const std::string& name) const;
};
