// Pages given as HTML text: the wrapper bytes, the in-memory provider's
// exact-URL answers and the two SetHtml roads.
#include "CefViewBrowserApp/LocalPageOrigin.h"
#include "CefViewBrowserApp/PageWrapper.h"
#include "CefViewBrowserApp/QCefViewBrowserHandler.h"
#include "CefViewBrowserApp/RequestDumpResourceProvider.h"
#include "EngineFakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::_;
using testing::NiceMock;

// The wrapper written out piece by piece, the Chinese comments as UTF-8 bytes.
std::string Wrapper(int nTabs)
{
    // The wrapper has no line breaks; a space and a run of tabs stand between its pieces. The tab
    // count is the only difference between the two forms, 8 for pages served from memory and 10
    // for pages loaded directly.
    const std::string sep = " " + std::string(static_cast<size_t>(nTabs), '\t');
    // The text ends with the open body tag, so callers add the fragment and "</body></html>"
    // themselves.
    return "<html lang=\"zh-cn\">" + sep + "<head>" + sep + "<meta charset=\"UTF-8\">" + sep + "</head>" + sep
        + "<style>" + sep + "body{" + sep + "-moz-user-select:none; /*\xE7\x81\xAB\xE7\x8B\x90*/" + sep
        + "-webkit-user-select:none; /*webkit\xE6\xB5\x8F\xE8\xA7\x88\xE5\x99\xA8*/" + sep
        + "-ms-user-select:none; /*IE10*/" + sep
        + "-khtml-user-select:none; /*\xE6\x97\xA9\xE6\x9C\x9F\xE6\xB5\x8F\xE8\xA7\x88\xE5\x99\xA8*/" + sep
        + "user-select:none;" + sep + "background: rgb(23,34,62);" + sep + "overflow:hidden;" + sep + "}"
        + sep + "</style>" + sep + "<body onselectstart=\"return false;\" unselectable=\"on\">";
}

// The defaults stand for a request that nobody took, so a test can tell that from an answer with
// an empty body.
struct Served {
    bool answered = false;
    int nStatus = 0;
    std::string strMime;
    std::string strBody;
};

// Asks the handler's resource manager for url, as the engine IO thread does,
// and reads the whole answer.
Served Request(CefRefPtr<QCefViewBrowserHandler> handler, const std::string& url)
{
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    // The order matters: OnBeforeResourceLoad lets the resource manager choose an answer for this
    // request object, and GetResourceHandler then fetches it for the same object. No handler means
    // the address would go to the network.
    handler->OnBeforeResourceLoad(nullptr, nullptr, request, nullptr);
    CefRefPtr<CefResourceHandler> resource = handler->GetResourceHandler(nullptr, nullptr, request);
    Served served;
    if (!resource)
        return served;
    served.answered = resource->ProcessRequest(request, nullptr);
    CefRefPtr<CefResponse> response = CefResponse::Create();
    int64_t length = 0;
    CefString redirect;
    resource->GetResponseHeaders(response, length, redirect);
    served.nStatus = response->GetStatus();
    served.strMime = response->GetMimeType().ToString();
    // The buffer is smaller than a wrapped page, so such a page takes several reads and the
    // joining of its parts is tested too.
    char buffer[333];
    int nRead = 0;
    while (resource->ReadResponse(buffer, sizeof(buffer), nRead, nullptr))
        served.strBody.append(buffer, static_cast<size_t>(nRead));
    return served;
}

TEST(PageWrapperTest, fragments_are_wrapped_and_documents_pass_unchanged)
{
    struct Case {
        std::string html;
        int nTabs;
        std::string expected;
    };
    const std::string doc = "<!DOCTYPE html><html><body>x</body></html>";
    // A text that contains "<html" anywhere passes unchanged, even in the middle of a sentence.
    // The search is case-sensitive, so "<HTML>" is wrapped like a fragment, and an empty text
    // gives an empty wrapped page.
    const Case cases[] = {
        { "<p>hi</p>", 8, Wrapper(8) + "<p>hi</p></body></html>" },
        { "<p>hi</p>", 10, Wrapper(10) + "<p>hi</p></body></html>" },
        { doc, 8, doc },
        { doc, 10, doc },
        { "<HTML><body>caps</body></HTML>", 8, Wrapper(8) + "<HTML><body>caps</body></HTML></body></html>" },
        { "", 10, Wrapper(10) + "</body></html>" },
        { "text then <html later", 8, "text then <html later" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildPage(c.html, c.nTabs), c.expected) << c.html << " / " << c.nTabs;
}

TEST(LocalPageOriginTest, is_an_http_url_with_the_root_path)
{
    const std::string& origin = LocalPageOrigin();
    EXPECT_TRUE(origin.starts_with("http://")) << origin;
    EXPECT_TRUE(origin.ends_with("/")) << origin;
    EXPECT_EQ(origin.find('/', 7), origin.size() - 1) << origin;
}

// No engine threads are started here; the handler is called directly on the test's thread.
class PageContentTest : public testing::Test {
protected:
    NiceMock<MockWindow> window;
    CefRefPtr<QCefViewBrowserHandler> handler = new QCefViewBrowserHandler(&window);
};

TEST_F(PageContentTest, before_any_page_the_origin_is_answered_with_an_empty_html_page)
{
    // An empty page is still an answer with status 200. Without it, a load of the origin before
    // any SetHtml would go out to the network.
    Served served = Request(handler, LocalPageOrigin());
    EXPECT_TRUE(served.answered);
    EXPECT_EQ(served.nStatus, 200);
    EXPECT_EQ(served.strMime, "text/html");
    EXPECT_EQ(served.strBody, "");
}

TEST_F(PageContentTest, a_page_given_before_the_first_load_is_served_wrapped_with_eight_tabs)
{
    // The second argument says whether the first load is complete: false stores the page with the
    // provider, true loads it into the main frame.
    handler->SetHtml("<p>hi</p>", false);
    Served served = Request(handler, LocalPageOrigin());
    EXPECT_TRUE(served.answered);
    EXPECT_EQ(served.strMime, "text/html");
    EXPECT_EQ(served.strBody, Wrapper(8) + "<p>hi</p></body></html>");
}

TEST_F(PageContentTest, only_the_exact_origin_url_is_answered_from_memory)
{
    handler->SetHtml("<p>hi</p>", false);
    const std::string origin = LocalPageOrigin();
    // Each address differs from the origin in one respect: query, fragment, path, missing final
    // slash, scheme or host. None may be answered, so the comparison takes the whole string.
    const std::string others[] = { origin + "?x=1", origin + "#top", origin + "page.html",
        origin.substr(0, origin.size() - 1), "https://" + origin.substr(7), "http://other.example/" };
    for (const std::string& url : others)
        EXPECT_FALSE(Request(handler, url).answered) << url;
    EXPECT_TRUE(Request(handler, origin).answered);
}

TEST_F(PageContentTest, the_provider_page_is_replaced_whole_and_kept_for_later_requests)
{
    handler->SetHtml("<p>first</p>", false);
    handler->SetHtml("<!DOCTYPE html><html>second</html>", false);
    // Asking twice shows that serving a page does not use it up, so a reload finds it again.
    EXPECT_EQ(Request(handler, LocalPageOrigin()).strBody, "<!DOCTYPE html><html>second</html>");
    EXPECT_EQ(Request(handler, LocalPageOrigin()).strBody, "<!DOCTYPE html><html>second</html>");
}

TEST_F(PageContentTest, without_a_main_browser_a_direct_page_is_dropped_and_a_provider_page_is_kept)
{
    handler->SetHtml("<p>dropped</p>", true);
    // The empty body shows that the dropped page was not put with the provider instead.
    EXPECT_EQ(Request(handler, LocalPageOrigin()).strBody, "");
    handler->SetHtml("<p>kept</p>", false);
    EXPECT_EQ(Request(handler, LocalPageOrigin()).strBody, Wrapper(8) + "<p>kept</p></body></html>");
}

TEST_F(PageContentTest, set_html_before_completion_navigates_the_main_frame_to_the_origin)
{
    FakeBrowser main = MakeBrowser(1, false);
    handler->OnAfterCreated(main.browser);
    // Only the address is loaded; the navigation then has to ask the provider for the text, so the
    // page must be stored there as well.
    EXPECT_CALL(*main.frame, LoadURL(CefString(LocalPageOrigin())));
    EXPECT_CALL(*main.frame, LoadString(_, _)).Times(0);
    handler->SetHtml("<p>hi</p>", false);
}

TEST_F(PageContentTest, set_html_after_completion_loads_the_text_directly_wrapped_with_ten_tabs)
{
    FakeBrowser main = MakeBrowser(1, false);
    handler->OnAfterCreated(main.browser);
    // The origin is passed as the address of the text, so the page has the same origin whichever
    // way it was loaded.
    EXPECT_CALL(*main.frame,
        LoadString(CefString(Wrapper(10) + "<p>hi</p></body></html>"), CefString(LocalPageOrigin())));
    EXPECT_CALL(*main.frame, LoadURL(_)).Times(0);
    handler->SetHtml("<p>hi</p>", true);
}

TEST_F(PageContentTest, a_document_loaded_directly_is_unchanged_and_the_provider_keeps_its_earlier_page)
{
    FakeBrowser main = MakeBrowser(1, false);
    handler->OnAfterCreated(main.browser);
    handler->SetHtml("<p>earlier</p>", false);
    const std::string doc = "<!DOCTYPE html><html><body>now</body></html>";
    EXPECT_CALL(*main.frame, LoadString(CefString(doc), CefString(LocalPageOrigin())));
    handler->SetHtml(doc, true);
    // The direct load bypasses the provider. A later request for the origin therefore gets the
    // earlier page, not the one now shown.
    EXPECT_EQ(Request(handler, LocalPageOrigin()).strBody, Wrapper(8) + "<p>earlier</p></body></html>");
}

TEST(RequestDumpResourceProviderTest, passes_other_urls_on_without_deciding_them)
{
    RequestDumpResourceProvider provider("http://local.test/");
    CefRefPtr<CefResourceManager::Request> request
        = new CefResourceManager::Request("http://local.test/?x=1", CefRequest::Create());
    // False means the provider does not handle the request, and the resource manager goes on to
    // the next one.
    EXPECT_FALSE(provider.OnRequest(request));
}

} // namespace
