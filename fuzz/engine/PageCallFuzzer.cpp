// Any payload a page can make the page binding carry, into the decoder of
// page calls and the process message it builds. Beside crashes and throws
// (an uncaught one aborts, as it once aborted the web process) it checks
// what the decoder promises: texts within their cut, values within their
// count, and a message with the frame id first where one belongs.
#include "platform/engine/chromium/devtools/PageCall.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void Check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string why;
    std::optional<PageCall> call
        = PageCall::Decode(std::string_view(reinterpret_cast<const char*>(data), size), why);
    if (!call) {
        Check(!why.empty());
        return 0;
    }
    for (const char* field : { "title", "request", "sel", "text", "html", "kind" })
        Check(call->Text(field).size() <= PageCall::kMaxTextBytes);
    const std::vector<PageValue>& args = call->Values("args");
    Check(args.size() <= PageCall::kMaxValues);
    for (const PageValue& value : args)
        Check(value.text.size() <= PageCall::kMaxTextBytes);
    CefRefPtr<CefProcessMessage> message = call->ToProcessMessage(7);
    if (message) {
        CefRefPtr<CefListValue> list = message->GetArgumentList();
        bool framed = call->Kind() != "call";
        Check(!framed || (list->GetType(0) == VTYPE_INT && list->GetInt(0) == 7));
        for (size_t i = 0; i < list->GetSize(); ++i)
            Check(list->GetString(i).ToString().size() <= PageCall::kMaxTextBytes);
    }
    return 0;
}
