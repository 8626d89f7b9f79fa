/*
 * Both methods open the data afresh through a scoped libpng reader, so no state passes between
 * them; the caller hands the size from ReadSize back to Decode.
 */
#include "platform/engine/chromium/view/PngDecoder.h"

#include <png.h>

namespace {

// The simplified reader on data in memory; released when it goes.
class PngImage {
public:
    PngImage(const uint8_t* data, size_t size)
    {
        // libpng refuses an image whose version is not set before the read begins.
        m_image.version = PNG_IMAGE_VERSION;
        m_ok = png_image_begin_read_from_memory(&m_image, data, size) != 0;
    }
    ~PngImage() { png_image_free(&m_image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;

    bool Ok() const { return m_ok; }
    png_image& Image() { return m_image; }

private:
    png_image m_image {};
    bool m_ok = false;
};

} // namespace

bool PngDecoder::ReadSize(const uint8_t* data, size_t size, int& width, int& height)
{
    PngImage png(data, size);
    // Sides up to 32768 pass and 32769 fails, which also keeps the casts to int in range.
    if (!png.Ok() || png.Image().width == 0 || png.Image().height == 0 || png.Image().width > 1u << 15
        || png.Image().height > 1u << 15)
        return false;
    width = static_cast<int>(png.Image().width);
    height = static_cast<int>(png.Image().height);
    return true;
}

bool PngDecoder::Decode(const uint8_t* data, size_t size, uint8_t* pixels, int stride, int width, int height)
{
    PngImage png(data, size);
    // Checked before any pixel is written, since the caller's buffer was sized for width x height.
    if (!png.Ok() || png.Image().width != static_cast<png_uint_32>(width)
        || png.Image().height != static_cast<png_uint_32>(height))
        return false;
    // Set between begin and finish, this makes libpng convert whatever the file holds to four
    // bytes a pixel.
    png.Image().format = PNG_FORMAT_BGRA;
    return png_image_finish_read(&png.Image(), nullptr, pixels, stride, nullptr) != 0;
}
