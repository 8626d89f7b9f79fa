// The decoder of page calls: every payload a page can make the binding
// carry is either a checked call or refused with a reason, never a throw.
#include "platform/engine/chromium/devtools/PageCall.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes a message as one line, its name and then each argument with a letter for its type, so a
// test can compare type and value in one string. An int 5 gives i:5 and a double 7 gives
// d:7.000000, so a number that arrives as the wrong type shows up.
std::string Describe(CefRefPtr<CefProcessMessage> message)
{
    std::string out = message->GetName().ToString() + " [";
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    for (size_t i = 0; i < list->GetSize(); ++i) {
        if (i > 0)
            out += ",";
        switch (list->GetType(i)) {
        case VTYPE_NULL:
            out += "n";
            break;
        case VTYPE_BOOL:
            out += list->GetBool(i) ? "b:1" : "b:0";
            break;
        case VTYPE_INT:
            out += "i:" + std::to_string(list->GetInt(i));
            break;
        case VTYPE_DOUBLE:
            out += "d:" + std::to_string(list->GetDouble(i));
            break;
        case VTYPE_STRING:
            out += "s:" + list->GetString(i).ToString();
            break;
        default:
            out += "?";
        }
    }
    return out + "]";
}

TEST(PageCallTest, each_kind_of_the_renderer_script_becomes_its_message_or_its_fields)
{
    struct Case {
        const char* payload;
        const char* message; // empty for the engine's own kinds
    };
    // The 9 in the expected texts is the number handed to ToProcessMessage below; it leads the
    // arguments of invoke, query and cancel but not those of call. A whole number tagged d stays a
    // double, a missing persistent counts as false, and an unknown field such as extra is ignored.
    const Case cases[] = {
        { R"({"k":"invoke","args":[{"t":"s","v":"m"},{"t":"i","v":5},{"t":"b","v":true},{"t":"n"},)"
          R"({"t":"d","v":2.5},{"t":"o"}]})",
            "QCefClient#InvokeMethodNotify [i:9,s:invokeMethod,s:m,i:5,b:1,n,d:2.500000,?]" },
        { R"({"k":"invoke","args":[]})", "QCefClient#InvokeMethodNotify [i:9,s:invokeMethod]" },
        { R"({"k":"call","args":[{"t":"s","v":"f"},{"t":"d","v":7}]})", "javascript_callfunc [s:f,d:7.000000]" },
        { R"({"k":"query","id":4,"request":"r","persistent":true})", "QCefQuery [i:9,i:4,s:r,b:1]" },
        { R"({"k":"query","id":4,"request":"r"})", "QCefQuery [i:9,i:4,s:r,b:0]" },
        { R"({"k":"cancel","id":4,"extra":[[[]]]})", "QCefQueryCancel [i:9,i:4]" },
        { R"({"k":"title","title":"T"})", "" },
        { R"({"k":"clip","sel":"primary","text":"t"})", "" },
    };
    for (const Case& c : cases) {
        std::string why;
        std::optional<PageCall> call = PageCall::Decode(c.payload, why);
        ASSERT_TRUE(call) << c.payload << ": " << why;
        CefRefPtr<CefProcessMessage> message = call->ToProcessMessage(9);
        // The title and clip kinds give no process message, so a null one is compared as an empty
        // text.
        EXPECT_EQ(message ? Describe(message) : std::string(), c.message) << c.payload;
    }
    std::string why;
    std::optional<PageCall> clip = PageCall::Decode(R"({"k":"clip","sel":"primary","text":"t"})", why);
    EXPECT_EQ(clip->Text("sel"), "primary");
    EXPECT_EQ(clip->Text("text"), "t");
    // An optional field that was not sent can be told apart with Has, while Text gives an empty
    // text for it.
    EXPECT_FALSE(clip->Has("html"));
    EXPECT_EQ(clip->Text("html"), "");
}

// Each of these once aborted the web process with an uncaught JSON type
// error on the engine UI thread.
TEST(PageCallTest, a_payload_of_the_wrong_shape_is_refused_with_its_reason)
{
    struct Case {
        std::string payload;
        const char* why;
    };
    // The numbers sit just past the edges: 2147483648 is one above the largest 32-bit integer and
    // -2147483649 one below the smallest. The long call row holds nine values, one over the limit
    // of 8. The last payload is nothing but spaces and is still refused for its length, not as bad
    // JSON, so the length is checked before parsing.
    const Case cases[] = {
        { "", "not JSON" },
        { "{\"k\":", "not JSON" },
        { "[1,2]", "not a JSON object" },
        { "\"invoke\"", "not a JSON object" },
        { R"({"k":1})", "no kind" },
        { R"({"args":[]})", "no kind" },
        { R"({"k":"reboot"})", "unknown kind" },
        { R"({"k":"invoke"})", "invoke without args" },
        { R"({"k":"invoke","args":{"t":"s","v":"x"}})", "invoke whose args is not a list of at most 8 well-formed values" },
        { R"({"k":"invoke","args":[[{"t":"s","v":"x"}]]})", "invoke whose args is not a list of at most 8 well-formed values" },
        { R"({"k":"invoke","args":[{"t":"s","v":[]}]})", "invoke whose args is not a list of at most 8 well-formed values" },
        { R"({"k":"invoke","args":[{"t":"i","v":2147483648}]})",
            "invoke whose args is not a list of at most 8 well-formed values" },
        { R"({"k":"invoke","args":[{"t":"i","v":1.5}]})", "invoke whose args is not a list of at most 8 well-formed values" },
        { R"({"k":"invoke","args":[{"t":7}]})", "invoke whose args is not a list of at most 8 well-formed values" },
        { R"({"k":"invoke","args":[{"t":"b"}]})", "invoke whose args is not a list of at most 8 well-formed values" },
        { R"({"k":"call","args":[1,2,3]})", "call whose args is not a list of at most 8 well-formed values" },
        { R"({"k":"call","args":[)" + std::string(R"({"t":"n"},)") + R"({"t":"n"},{"t":"n"},{"t":"n"},)"
              R"({"t":"n"},{"t":"n"},{"t":"n"},{"t":"n"},{"t":"n"}]})",
            "call whose args is not a list of at most 8 well-formed values" },
        { R"({"k":"query","id":{},"request":"r"})", "query whose id is not a 32-bit integer" },
        { R"({"k":"query","id":"4","request":"r"})", "query whose id is not a 32-bit integer" },
        { R"({"k":"query","id":-2147483649,"request":"r"})", "query whose id is not a 32-bit integer" },
        { R"({"k":"query","id":4})", "query without request" },
        { R"({"k":"query","id":4,"request":7})", "query whose request is not a text" },
        { R"({"k":"query","id":4,"request":"r","persistent":"yes"})", "query whose persistent is not a boolean" },
        { R"({"k":"cancel"})", "cancel without id" },
        { R"({"k":"title","title":null})", "title whose title is not a text" },
        { R"({"k":"clip","sel":"primary","text":"t","html":{}})", "clip whose html is not a text" },
        { std::string(PageCall::kMaxPayloadBytes + 1, ' '), "longer than 3145728 bytes" },
    };
    for (const Case& c : cases) {
        std::string why;
        // The payload is cut to 80 characters in the failure text, since the longest one has over
        // three million.
        EXPECT_FALSE(PageCall::Decode(c.payload, why)) << c.payload.substr(0, 80);
        EXPECT_EQ(why, c.why) << c.payload.substr(0, 80);
    }
}

TEST(PageCallTest, texts_are_cut_to_100_kib_between_characters)
{
    // Two-byte characters whose 100 KiB point falls inside one.
    std::string text = "a";
    // The leading a puts each two-byte character at an odd offset. The limit of 102400 bytes then
    // falls between the two bytes of the one that starts at 102399, so the cut has to step back by
    // one byte. Cutting at the limit itself would leave half a character and broken UTF-8.
    while (text.size() < PageCall::kMaxTextBytes + 10)
        text += "\xC3\xA9";
    std::string why;
    std::optional<PageCall> call = PageCall::Decode(
        R"({"k":"invoke","args":[{"t":"s","v":")" + text + R"("}]})" , why);
    ASSERT_TRUE(call) << why;
    const std::string& cut = call->Values("args").at(0).text;
    EXPECT_EQ(cut.size(), PageCall::kMaxTextBytes - 1);
    EXPECT_EQ(cut, text.substr(0, PageCall::kMaxTextBytes - 1));
    // With one-byte characters no step back is needed, so a text one byte too long is cut to
    // exactly the limit. The title shows that the cut holds for plain text fields as well as for
    // values in args.
    call = PageCall::Decode(R"({"k":"title","title":")" + std::string(PageCall::kMaxTextBytes + 1, 'x') + "\"}", why);
    ASSERT_TRUE(call) << why;
    EXPECT_EQ(call->Text("title").size(), PageCall::kMaxTextBytes);
}

} // namespace
