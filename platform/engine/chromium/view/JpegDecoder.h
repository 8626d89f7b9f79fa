// Decodes JPEG pictures (the screencast's frames) into a caller's BGRA
// buffer with libturbojpeg, one handle kept for all of them.
#pragma once

#include <cstddef>
#include <cstdint>

class JpegDecoder {
public:
    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // The picture's size; false for data that is no JPEG.
    bool ReadSize(const uint8_t* data, size_t size, int& width, int& height);
    // Decodes into pixels (`stride` bytes a row, room for the size ReadSize gave).
    bool Decode(const uint8_t* data, size_t size, uint8_t* pixels, int stride, int width, int height);

private:
    void* m_handle;
};
