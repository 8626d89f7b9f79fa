// Decodes PNG pictures (the engine's lossless captures) into a caller's BGRA
// buffer with libpng, exactly: 8-bit sRGB in, the same bytes out.
#pragma once

#include <cstddef>
#include <cstdint>

class PngDecoder {
public:
    // The picture's size; false for data that is no PNG.
    static bool ReadSize(const uint8_t* data, size_t size, int& width, int& height);
    // Decodes into pixels (`stride` bytes a row); false unless the picture
    // is width x height.
    static bool Decode(const uint8_t* data, size_t size, uint8_t* pixels, int stride, int width, int height);
};
