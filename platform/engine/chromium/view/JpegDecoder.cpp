#include "platform/engine/chromium/view/JpegDecoder.h"

#include <turbojpeg.h>

JpegDecoder::JpegDecoder()
    : m_handle(tjInitDecompress())
{
}

JpegDecoder::~JpegDecoder()
{
    if (m_handle)
        tjDestroy(m_handle);
}

bool JpegDecoder::ReadSize(const uint8_t* data, size_t size, int& width, int& height)
{
    int subsampling = 0;
    int colorspace = 0;
    return m_handle
        && tjDecompressHeader3(
               m_handle, data, static_cast<unsigned long>(size), &width, &height, &subsampling, &colorspace)
        == 0
        && width > 0 && height > 0;
}

bool JpegDecoder::Decode(const uint8_t* data, size_t size, uint8_t* pixels, int stride, int width, int height)
{
    // The fast inverse DCT and the plain chroma upsampling: about a quarter
    // quicker on a plain page and a few per cent on text (Huffman decoding
    // is most of that), and no farther from the engine's lossless picture
    // (a page of text: 25.8 dB, 25.6 with the smooth upsampling; a still
    // page gets the lossless capture anyway).
    return m_handle
        && tjDecompress2(m_handle, data, static_cast<unsigned long>(size), pixels, width, stride, height,
               TJPF_BGRA, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE)
        == 0;
}
