// What a page can do to the page binding, against a real Chromium: the
// binding is out of its reach in every frame, and whatever shape it makes
// the renderer script send (through a toJSON of its own on the objects the
// script stringifies), the web process lives and the next call arrives.
#include "LoopbackHttpServer.h"
#include "RecordingEngineTest.h"

#include "platform/engine/Cef.h"
#include "platform/engine/chromium/RendererScript.h"
#include "platform/engine/chromium/devtools/PageCall.h"

#include <gtest/gtest.h>

namespace {

class PageBindingTest : public RecordingEngineTest {
protected:
    void Open(const std::string& url)
    {
        ASSERT_TRUE(
            CefBrowserHost::CreateBrowser(CefWindowInfo(), client, url, CefBrowserSettings(), nullptr));
        ASSERT_TRUE(client->WaitForPrefix("load-end main " + url)) << Dump();
    }
    std::string Dump()
    {
        std::string out;
        for (const std::string& line : client->Lines())
            out += line.substr(0, 300) + "\n";
        return out;
    }
    std::string Invoked(const std::string& arguments)
    {
        return "message QCefClient#InvokeMethodNotify [i:"
            + std::to_string(client->Browser()->GetMainFrame()->GetIdentifier()) + ",s:invokeMethod," + arguments
            + "] on ui";
    }

    LoopbackHttpServer server;
};

TEST_F(PageBindingTest, no_frame_of_a_page_can_reach_the_binding)
{
    const std::string name = RendererScript::BindingName();
    server.Serve("/probe",
        "<iframe id=f srcdoc='<p>child'></iframe><script>"
        "const names = (w) => Object.getOwnPropertyNames(w).filter((n) => n.startsWith('__zh')).length;"
        "window.onload = () => QCefClient.invokeMethod('probe', typeof window['"
            + name + "'], names(window), typeof f.contentWindow['" + name
            + "'], names(f.contentWindow));"
              "</script>");
    Open(server.Url("/probe"));
    EXPECT_TRUE(client->WaitForLine(Invoked("s:probe,s:undefined,i:0,s:undefined,i:0"))) << Dump();
}

// Each of these shapes once aborted the web process (an uncaught JSON type
// error on the engine UI thread).
TEST_F(PageBindingTest, calls_of_the_wrong_shape_are_dropped_and_the_next_call_arrives)
{
    server.Serve("/shapes",
        "<script>"
        "const shapes = [{k: 1}, {k: 'invoke', args: 'x'}, {k: 'query', id: {}, request: 'r'},"
        "  {k: 'invoke', args: [[{t: 's', v: 'x'}, [2]]]}, {k: 'query', id: 1}, {k: 'call'},"
        "  {k: 'title', title: 5}, {k: 'clip', sel: [], text: 1}, {k: 'invoke', args: [{t: 'i', v: 1e12}]},"
        "  {k: 'invoke', args: [{t: 's', v: {}}]}, 'text', [1, 2], null, {}];"
        "for (const shape of shapes) {"
        "  Object.prototype.toJSON = function () { delete Object.prototype.toJSON; return shape; };"
        "  QCefClient.invokeMethod('replaced');"
        "}"
        "QCefClient.invokeMethod('after', 1);"
        "</script>");
    Open(server.Url("/shapes"));
    EXPECT_TRUE(client->WaitForLine(Invoked("s:after,i:1"))) << Dump();
    EXPECT_EQ(client->Count(Invoked("s:replaced")), 0) << Dump();
}

TEST_F(PageBindingTest, a_10_mb_string_arrives_cut_to_100_kib_and_a_call_too_long_to_send_is_not_sent)
{
    server.Serve("/big",
        "<script>"
        "QCefClient.invokeMethod('big', 'x'.repeat(10 * 1024 * 1024));"
        "Object.prototype.toJSON = function () {"
        "  delete Object.prototype.toJSON;"
        "  return {k: 'invoke', args: [{t: 's', v: 'y'.repeat(20 * 1024 * 1024)}]};"
        "};"
        "QCefClient.invokeMethod('replaced');"
        "QCefClient.invokeMethod('after');"
        "</script>");
    Open(server.Url("/big"));
    ASSERT_TRUE(client->WaitForLine(Invoked("s:after"))) << Dump();
    const std::string big = Invoked("s:big,s:" + std::string(PageCall::kMaxTextBytes, 'x'));
    EXPECT_EQ(client->Count(big), 1) << Dump();
    EXPECT_EQ(client->Count(Invoked("s:replaced")), 0) << Dump();
    for (const std::string& line : client->Lines())
        EXPECT_EQ(line.find("yyyy"), std::string::npos) << line.substr(0, 200);
}

} // namespace
