// Page calls from the renderer: decoding of the program's two process
// messages into BrowHandler_ScriptCall, and the query router whose
// "QCefQuery" nobody takes.
#include "CefViewBrowserApp/QCefViewBrowserHandler.h"
#include "EngineFakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace {

using testing::_;
using testing::NiceMock;
using testing::StrictMock;

// Feeds fake renderer messages to a QCefViewBrowserHandler and checks what reaches the window mock
// and what goes back to the page. Messages enter through DispatchRendererMessage or through
// OnProcessMessageReceived, which also serves the query router. A decoded call arrives at
// BrowHandler_ScriptCall as browser id, frame id, name and text arguments. The router depends on
// OnAfterCreated having run, so the query test calls it first and the last test leaves it out.
constexpr char kInvoke[] = "QCefClient#InvokeMethodNotify";
constexpr char kCallFunc[] = "javascript_callfunc";

struct ScriptCall {
    int nBrowserId;
    int nFrameId;
    std::u16string strName;
    std::vector<std::u16string> args;
};

// The outcome has two independent halves: whether the window is called and what the handler
// returns. The callfunc rows show the difference, since they expect a call and still a false
// return.
struct DecodeCase {
    const char* what;
    std::string strMessage;
    std::vector<ListItem> items;
    std::optional<ScriptCall> expected; // none: the window is not called
    bool bHandled;
};

TEST(ScriptBridgeTest, renderer_messages_decode_into_script_calls_by_the_table)
{
    // In the second row element 0 gives frame id 7 and element 1 is the tag. Element 2 is the
    // number 5, not a string, so the name stays empty and the arguments start there: 5 becomes
    // "5", true "1", null "" and 2.5 "2.500000", with six decimals.
    const DecodeCase cases[] = {
        { "named method without arguments", kInvoke,
            { 7, std::string("invokeMethod"), std::string("js_close") },
            ScriptCall { 42, 7, u"js_close", {} }, true },
        { "no name: element 2 is the first argument; every value type converted", kInvoke,
            { 7, std::string("invokeMethod"), 5, true, std::monostate {}, 2.5, std::string("x") },
            ScriptCall { 42, 7, u"", { u"5", u"1", u"", u"2.500000", u"x" } }, true },
        { "false, negative numbers and text", kInvoke,
            { -3, std::string("invokeMethod"), std::string("log"), false, -12, -0.125,
                std::string("\xE4\xBD\xA0") },
            ScriptCall { 42, -3, u"log", { u"0", u"-12", u"-0.125000", u"\u4f60" } }, true },
        { "binary, dictionary and list arguments are skipped", kInvoke,
            { 1, std::string("invokeMethod"), std::string("f"), Opaque { VTYPE_BINARY }, std::string("a"),
                Opaque { VTYPE_DICTIONARY }, Opaque { VTYPE_LIST }, 9 },
            ScriptCall { 42, 1, u"f", { u"a", u"9" } }, true },
        { "only frame id and tag", kInvoke, { 7, std::string("invokeMethod") }, ScriptCall { 42, 7, u"", {} },
            true },
        { "too short", kInvoke, { 7 }, std::nullopt, false },
        { "empty list", kInvoke, {}, std::nullopt, false },
        { "element 0 a string", kInvoke,
            { std::string("7"), std::string("invokeMethod"), std::string("js_close") }, std::nullopt, false },
        { "element 0 a double", kInvoke, { 7.0, std::string("invokeMethod"), std::string("js_close") },
            std::nullopt, false },
        { "element 1 another text", kInvoke, { 7, std::string("invoke"), std::string("js_close") },
            std::nullopt, false },
        { "element 1 not a string", kInvoke, { 7, 1, std::string("js_close") }, std::nullopt, false },
        { "callfunc: only string arguments, ids 0, not handled", kCallFunc,
            { std::string("f"), 1, std::string("a"), true, std::string("b") },
            ScriptCall { 0, 0, u"f", { u"a", u"b" } }, false },
        { "callfunc without a string name", kCallFunc, { 3, std::string("a") },
            ScriptCall { 0, 0, u"", { u"a" } }, false },
        { "callfunc with an empty list", kCallFunc, {}, ScriptCall { 0, 0, u"", {} }, false },
        { "another message name", "QCefClient#Other",
            { 7, std::string("invokeMethod"), std::string("js_close") }, std::nullopt, false },
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A strict mock fails on a call without an expectation. That is what checks the rows with
        // no expected call, because they set none.
        StrictMock<MockWindow> window;
        CefRefPtr<QCefViewBrowserHandler> handler = new QCefViewBrowserHandler(&window);
        // Browser id 42 must come back in the invoke rows, whereas the callfunc rows expect 0
        // although the sender is the same.
        FakeBrowser sender = MakeBrowser(42, false);
        // Two calls are expected because the same message goes in twice, once through each entry
        // point.
        if (c.expected)
            EXPECT_CALL(window,
                BrowHandler_ScriptCall(
                    c.expected->nBrowserId, c.expected->nFrameId, c.expected->strName, c.expected->args))
                .Times(2);
        EXPECT_EQ(handler->DispatchRendererMessage(
                      sender.browser, PID_RENDERER, MakeMessage(c.strMessage, c.items)),
            c.bHandled);
        // No browser was announced with OnAfterCreated, so this path has no router and must give
        // the same result as the direct dispatch.
        EXPECT_EQ(handler->OnProcessMessageReceived(
                      sender.browser, PID_RENDERER, MakeMessage(c.strMessage, c.items)),
            c.bHandled);
        // Settles the count of two while the handler is still alive, so a call made during its
        // destruction cannot pass for one of them.
        testing::Mock::VerifyAndClearExpectations(&window);
    }
}

TEST(ScriptBridgeTest, messages_after_the_window_detached_are_ignored)
{
    StrictMock<MockWindow> window;
    CefRefPtr<QCefViewBrowserHandler> handler = new QCefViewBrowserHandler(&window);
    FakeBrowser sender = MakeBrowser(1, false);
    // The mock outlives the detaching, so a call through the old window pointer would still be
    // caught as unexpected.
    handler->SetCefWindow(nullptr);
    EXPECT_FALSE(handler->DispatchRendererMessage(sender.browser, PID_RENDERER,
        MakeMessage(kInvoke, { 7, std::string("invokeMethod"), std::string("js_close") })));
    // This message returns false with a window attached too, so here the strict mock is the real
    // check, not the return value.
    EXPECT_FALSE(handler->DispatchRendererMessage(
        sender.browser, PID_RENDERER, MakeMessage(kCallFunc, { std::string("f") })));
}

TEST(ScriptBridgeTest, the_window_may_call_back_into_the_handler_during_a_script_call)
{
    NiceMock<MockWindow> window;
    CefRefPtr<QCefViewBrowserHandler> handler = new QCefViewBrowserHandler(&window);
    FakeBrowser main = MakeBrowser(5, false);
    handler->OnAfterCreated(main.browser);
    int nSeenId = 0;
    // The action runs while the handler is still delivering the message. A non-recursive lock held
    // across the call and wanted by GetMainBrowserId would hang the test here.
    EXPECT_CALL(window, BrowHandler_ScriptCall(5, 7, std::u16string(u"js_close"), _)).WillOnce([&] {
        nSeenId = handler->GetMainBrowserId();
        return 1;
    });
    handler->OnProcessMessageReceived(main.browser, PID_RENDERER,
        MakeMessage(kInvoke, { 7, std::string("invokeMethod"), std::string("js_close") }));
    // The variable started at 0, so 5 shows both that the action ran and that the handler answered
    // from inside it.
    EXPECT_EQ(nSeenId, 5);
}

// The router's page-side message for a query: [frame id, request id, request, persistent].
CefRefPtr<CefProcessMessage> Query(int nRequestId)
{
    return MakeMessage("QCefQuery", { 3, nRequestId, std::string("{\"cmd\":1}"), false });
}

TEST(ScriptBridgeTest, a_query_is_taken_by_nobody_and_fails_in_the_page_with_minus_one)
{
    NiceMock<MockWindow> window;
    CefRefPtr<QCefViewBrowserHandler> handler = new QCefViewBrowserHandler(&window);
    FakeBrowser main = MakeBrowser(1, false);
    CefRefPtr<CefProcessMessage> answer;
    // WillOnce also sets an upper limit: a second message to the page, for example after the
    // cancel below, would fail the test.
    EXPECT_CALL(*main.browser, SendProcessMessage(PID_RENDERER, _))
        .WillOnce([&](CefProcessId, CefRefPtr<CefProcessMessage> message) {
            answer = message;
            return true;
        });
    EXPECT_CALL(window, BrowHandler_ScriptCall(_, _, _, _)).Times(0);
    handler->OnAfterCreated(main.browser);
    // True means that the router consumed the message, not that somebody took the query. The
    // answer is sent before this call returns, so it can be checked without waiting.
    EXPECT_TRUE(handler->OnProcessMessageReceived(main.browser, PID_RENDERER, Query(11)));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->GetName().ToString(), "QCefQuery#answer");
    CefRefPtr<CefListValue> args = answer->GetArgumentList();
    // The answer repeats frame id 3 and request id 11 from the query, which lets the page match it
    // to its request. Then come the success flag, the error code and the error text.
    ASSERT_EQ(args->GetSize(), 5u);
    EXPECT_EQ(args->GetInt(0), 3);
    EXPECT_EQ(args->GetInt(1), 11);
    EXPECT_FALSE(args->GetBool(2));
    EXPECT_EQ(args->GetInt(3), -1);
    EXPECT_EQ(args->GetString(4).ToString(), "The query has been canceled");
    // The query was already answered, yet its cancel message is still consumed and brings no
    // further answer.
    EXPECT_TRUE(handler->OnProcessMessageReceived(
        main.browser, PID_RENDERER, MakeMessage("QCefQueryCancel", { 3, 11 })));
}

TEST(ScriptBridgeTest, before_the_first_browser_there_is_no_router_to_take_a_query)
{
    NiceMock<MockWindow> window;
    CefRefPtr<QCefViewBrowserHandler> handler = new QCefViewBrowserHandler(&window);
    FakeBrowser main = MakeBrowser(1, false);
    EXPECT_CALL(*main.browser, SendProcessMessage(_, _)).Times(0);
    // OnAfterCreated is left out on purpose. The query is reported as not handled, and the page
    // gets no answer.
    EXPECT_FALSE(handler->OnProcessMessageReceived(main.browser, PID_RENDERER, Query(1)));
}

} // namespace
