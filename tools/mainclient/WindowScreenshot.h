// Takes what the screen shows of one X window, its children and anything
// drawn into them by other processes included, and writes it as a PNG, so
// that a person can see what the web process draws into the stand-in's
// window. The pixels are read from the root window at the window's place:
// a child of another depth (an engine's window) is read as it is shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <X11/Xlib.h>

namespace mainclient {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // rows top to bottom, 3 bytes a pixel

    uint32_t PixelAt(int x, int y) const; // 0xRRGGBB
};

class WindowScreenshot {
public:
    // The window's visible pixels; empty with `error` set when the window
    // is gone, unmapped or off the screen.
    static std::optional<RgbImage> Capture(Display* display, Window window, std::string& error);

    static bool WritePng(const RgbImage& image, const std::string& path, std::string& error);
};

} // namespace mainclient
