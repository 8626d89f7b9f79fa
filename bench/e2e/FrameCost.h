// What one screencast frame costs the web process at the least, timed on a
// real frame: its Base64 decoding, the Huffman decoding of its JPEG alone
// (libjpeg's coefficient read, no inverse DCT, upsampling or colour
// conversion) and the whole decode as the view does it (libturbojpeg into
// a BGRA buffer). Medians of repeated runs on the calling thread.
#pragma once

#include <string>

namespace bench {

struct FrameCost {
    double base64Ms = 0;
    double huffmanMs = 0;
    double wholeMs = 0; // Huffman and the rest
};

// False when jpeg is no JPEG.
bool MeasureFrameCost(const std::string& jpeg, FrameCost& cost);

} // namespace bench
