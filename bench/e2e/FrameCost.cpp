/*
 * Times three operations on one JPEG frame and stores the median of each in the caller's
 * FrameCost. The frame is first checked with both decoders, so the timed steps can ignore their
 * results.
 */
#include "FrameCost.h"

#include "BenchSupport.h"

#include "platform/engine/chromium/devtools/Base64.h"
#include "platform/engine/chromium/view/JpegDecoder.h"

#include <csetjmp>
#include <vector>

#include <jpeglib.h>

namespace bench {

namespace {

constexpr int kRuns = 40;

// The manager must stay the first member, because Leave casts libjpeg's pointer to it back to the
// whole struct.
struct ErrorExit {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void Leave(j_common_ptr info)
{
    // libjpeg's own error_exit ends the process, and a replacement must not return, hence the
    // jump.
    std::longjmp(reinterpret_cast<ErrorExit*>(info->err)->jump, 1);
}

// Reads every coefficient of the picture, which is all of its Huffman
// decoding and nothing after it.
bool ReadCoefficients(const std::string& jpeg)
{
    jpeg_decompress_struct info {};
    ErrorExit error {};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = Leave;
    // The jump target has to be set before the first libjpeg call that can fail.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&info, TRUE);
    jpeg_read_coefficients(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

template<typename Step> double MedianMs(const Step& step)
{
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        step();
        ms.push_back(MillisSince(start));
    }
    return Percentile(ms, 0.5);
}

} // namespace

bool MeasureFrameCost(const std::string& jpeg, FrameCost& cost)
{
    JpegDecoder decoder;
    const auto* data = reinterpret_cast<const uint8_t*>(jpeg.data());
    int width = 0;
    int height = 0;
    // On false, cost is left untouched.
    if (!decoder.ReadSize(data, jpeg.size(), width, height) || !ReadCoefficients(jpeg))
        return false;
    const std::string text = Base64::Encode(jpeg);
    std::vector<unsigned char> bytes;
    cost.base64Ms = MedianMs([&] { Base64::Decode(text, bytes); });
    cost.huffmanMs = MedianMs([&] { ReadCoefficients(jpeg); });
    // Allocated outside the timed step, at four bytes a pixel: a 1008x672 frame takes 2,709,504
    // bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    cost.wholeMs = MedianMs([&] { decoder.Decode(data, jpeg.size(), pixels.data(), width * 4, width, height); });
    return true;
}

} // namespace bench
