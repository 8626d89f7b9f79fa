// Turns a Page.screencastFrame message into a ScreencastFrame. The fast
// road reads the message as Chromium writes it ({"method":
// "Page.screencastFrame","params":{"data":"<Base64>",...): the data string
// is left where it lies in the pipe's buffer and only the small rest
// (metadata, the frame's number, the session) is parsed as JSON. A message
// in any other form takes the full parse; both give the same frame. The
// caller acknowledges the frame between reading and Decode.
#pragma once

#include "platform/engine/chromium/devtools/ScreencastFrame.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace ScreencastFrameReader {

constexpr char kMethod[] = "Page.screencastFrame";

// The fast road: fills in all but the JPEG bytes and points base64 at the
// data in text. False when text is not a frame message in Chromium's own
// form (use the full parse then).
bool ReadFast(std::string_view text, ScreencastFrame& frame, std::string_view& base64);
// From the parsed params of the event, base64 pointing into them; false
// when they carry no data string or no frame number.
bool FromParams(
    const nlohmann::json& params, const std::string& sessionId, ScreencastFrame& frame, std::string_view& base64);
// The JPEG bytes into frame's reused buffer; false when base64 is not Base64.
bool Decode(std::string_view base64, ScreencastFrame& frame);

} // namespace ScreencastFrameReader
