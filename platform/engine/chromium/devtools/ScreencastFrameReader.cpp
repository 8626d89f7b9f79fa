/*
 * Fills a frame by one of two roads that share ReadRest: ReadFast cuts the data string out of the
 * raw message, FromParams takes it from parsed params. Both give base64 as a view into their
 * input, so that text or JSON must stay alive and unchanged until Decode has written the bytes
 * into frame.jpeg.
 */
#include "platform/engine/chromium/devtools/ScreencastFrameReader.h"

#include "platform/engine/chromium/devtools/Base64.h"
#include "platform/engine/chromium/devtools/JsonFields.h"

#include <cstring>

namespace ScreencastFrameReader {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kPrefix = R"({"method":"Page.screencastFrame","params":{"data":")";

bool ReadRest(const Json& params, ScreencastFrame& frame)
{
    const Json* ack = JsonFields::Field(params, "sessionId");
    // Tested before anything is written, so a refused message leaves frame as it was. Metadata is
    // optional: each value is overwritten, with its default if absent, so a reused frame keeps
    // nothing of the last one.
    if (!ack || !JsonFields::IsInt(*ack))
        return false;
    frame.ackId = ack->get<int>();
    const Json& m = JsonFields::Object(params, "metadata");
    frame.metadata.offsetTop = JsonFields::Number(m, "offsetTop");
    frame.metadata.pageScaleFactor = JsonFields::Number(m, "pageScaleFactor", 1);
    frame.metadata.deviceWidth = JsonFields::Number(m, "deviceWidth");
    frame.metadata.deviceHeight = JsonFields::Number(m, "deviceHeight");
    frame.metadata.scrollOffsetX = JsonFields::Number(m, "scrollOffsetX");
    frame.metadata.scrollOffsetY = JsonFields::Number(m, "scrollOffsetY");
    frame.metadata.timestamp = JsonFields::Number(m, "timestamp");
    return true;
}

} // namespace

bool ReadFast(std::string_view text, ScreencastFrame& frame, std::string_view& base64)
{
    // substr stops at the end of text, so a message shorter than the prefix just compares unequal.
    if (text.substr(0, kPrefix.size()) != kPrefix)
        return false;
    const char* data = text.data() + kPrefix.size();
    size_t room = text.size() - kPrefix.size();
    // Base64 has neither quotes nor backslashes: the first quote ends it.
    const char* end = static_cast<const char*>(std::memchr(data, '"', room));
    if (!end)
        return false;
    std::string_view rest(end + 1, text.size() - static_cast<size_t>(end + 1 - text.data()));
    // What follows the data is the rest of params and of the message,
    // ,"metadata":{...},"sessionId":1},"sessionId":"..."} -- read as
    // {"params":{"metadata":{...},"sessionId":1},"sessionId":"..."}.
    if (!rest.empty() && rest.front() == ',')
        rest.remove_prefix(1);
    std::string small = "{\"params\":{";
    small.append(rest);
    // The closing braces come from rest itself. If it is cut short or malformed, the parse gives a
    // discarded value without fields, ReadRest finds no frame number and the caller falls back to
    // the full parse.
    Json message = Json::parse(small, nullptr, false);
    if (!ReadRest(JsonFields::Object(message, "params"), frame))
        return false;
    frame.sessionId = JsonFields::Text(message, "sessionId");
    base64 = std::string_view(data, static_cast<size_t>(end - data));
    return true;
}

bool FromParams(const Json& params, const std::string& sessionId, ScreencastFrame& frame, std::string_view& base64)
{
    const Json* data = JsonFields::Field(params, "data");
    if (!data || !data->is_string() || !ReadRest(params, frame))
        return false;
    frame.sessionId = sessionId;
    // Taken by reference: a copied string would be gone on return and leave the view dangling.
    base64 = data->get_ref<const std::string&>();
    return true;
}

bool Decode(std::string_view base64, ScreencastFrame& frame)
{
    return Base64::Decode(base64, frame.jpeg);
}

} // namespace ScreencastFrameReader
