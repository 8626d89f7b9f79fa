// The engine API objects that need no browser engine: strings, lists,
// reference counting, the resource manager and the query router.
#include "platform/engine/Cef.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(CefStringTest, utf8_and_utf16_round_trip_including_astral_characters)
{
    // The four characters take 1, 2, 3 and 4 bytes in UTF-8. In UTF-16 they are five units, as the
    // last one needs a surrogate pair.
    const std::string text = "a\xC3\xA9\xE6\x96\x87\xF0\x9F\x98\x80";
    CefString s(text);
    EXPECT_EQ(s.ToString16(), u"a\u00e9\u6587\U0001F600");
    EXPECT_EQ(s.ToString(), text);
    EXPECT_EQ(CefString(L"x\u00e9").ToString(), "x\xC3\xA9");
}

TEST(CefStringTest, invalid_utf8_becomes_replacement_characters)
{
    // The literal is split after \xFF because a hex escape takes in every hex digit that follows,
    // and b is one. The end is a three-byte character without its last byte: each of the two bytes
    // left becomes a replacement character of its own.
    EXPECT_EQ(CefString(std::string("a\xFF"
                                    "b\xE6\x96"))
                  .ToString16(),
        u"a\uFFFDb\uFFFD\uFFFD");
}

// Adds one to an outside counter when destroyed, so a test can tell a leak (0) from a second
// deletion (2).
class Counted : public CefBaseRefCounted {
public:
    explicit Counted(int* destroyed)
        : m_destroyed(destroyed)
    {
    }
    ~Counted() override { ++*m_destroyed; }

private:
    int* m_destroyed;
    IMPLEMENT_REFCOUNTING(Counted);
};

TEST(CefRefPtrTest, the_last_reference_from_any_thread_deletes_the_object_once)
{
    int destroyed = 0;
    {
        // The inner scope ends p's life before the counter is checked.
        CefRefPtr<Counted> p = new Counted(&destroyed);
        std::vector<std::thread> threads;
        // Captures p by value, so each thread holds a reference of its own while it makes and
        // drops 1000 more. A count that was not atomic could lose updates here and end up wrong.
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([p] {
                for (int k = 0; k < 1000; ++k) {
                    CefRefPtr<Counted> copy = p;
                }
            });
        for (auto& t : threads)
            t.join();
        // The joined threads have given up their references, so p's is the only one left and the
        // end of the scope deletes the object.
        EXPECT_TRUE(p->HasOneRef());
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(CefListValueTest, each_value_type_reads_back_with_its_type_number)
{
    CefRefPtr<CefListValue> list = CefListValue::Create();
    list->SetNull(0);
    list->SetBool(1, true);
    list->SetInt(2, 7);
    list->SetDouble(3, 2.5);
    list->SetString(4, "x");
    // Stores only a type number, for a kind of value that has no setter used here; GetType must
    // give it back unchanged.
    list->SetOpaque(5, VTYPE_DICTIONARY);
    // The list started empty and grew as each index was set. Index 6 is one past the end and must
    // read as invalid, not fail.
    ASSERT_EQ(list->GetSize(), 6u);
    EXPECT_EQ(list->GetType(0), 1);
    EXPECT_EQ(list->GetType(1), 2);
    EXPECT_EQ(list->GetType(2), 3);
    EXPECT_EQ(list->GetType(3), 4);
    EXPECT_EQ(list->GetType(4), 5);
    EXPECT_EQ(list->GetType(5), VTYPE_DICTIONARY);
    EXPECT_EQ(list->GetType(6), VTYPE_INVALID);
    EXPECT_TRUE(list->GetBool(1));
    EXPECT_EQ(list->GetInt(2), 7);
    EXPECT_EQ(list->GetDouble(3), 2.5);
    EXPECT_EQ(list->GetString(4).ToString(), "x");
    EXPECT_EQ(list->GetInt(4), 0) << "another type reads as zero";
}

class Provider : public CefResourceManager::Provider {
public:
    Provider(std::string url, std::string body)
        : m_url(std::move(url))
        , m_body(std::move(body))
    {
    }
    // False hands the request on to the next provider. True means that this one has taken it, and
    // the answer then goes through Continue.
    bool OnRequest(CefRefPtr<CefResourceManager::Request> request) override
    {
        if (request->url() != m_url)
            return false;
        request->Continue(new CefStreamResourceHandler(
            "text/html", CefStreamReader::CreateForData(m_body.data(), m_body.size())));
        return true;
    }

private:
    std::string m_url;
    std::string m_body;
};

// Drives a handler in the order an engine would: first ProcessRequest, then the headers, then the
// body until ReadResponse returns false.
std::string ReadAll(CefRefPtr<CefResourceHandler> handler, int* status)
{
    CefRefPtr<CefResponse> response = CefResponse::Create();
    int64_t length = 0;
    CefString redirect;
    EXPECT_TRUE(handler->ProcessRequest(nullptr, nullptr));
    handler->GetResponseHeaders(response, length, redirect);
    *status = response->GetStatus();
    std::string out;
    // Kept tiny so that the body needs several reads: the 9 bytes of "<p>hi</p>" take three. This
    // shows that the handler keeps its place between calls.
    char buffer[3];
    int read = 0;
    while (handler->ReadResponse(buffer, sizeof buffer, read, nullptr))
        out.append(buffer, static_cast<size_t>(read));
    return out;
}

TEST(CefResourceManagerTest, a_provider_answers_its_url_and_passes_others_on)
{
    CefRefPtr<CefResourceManager> manager = new CefResourceManager();
    manager->AddProvider(new Provider("http://local.example.test/", "<p>hi</p>"), 0, "");
    CefRefPtr<CefRequest> mine = CefRequest::Create();
    mine->SetURL("http://local.example.test/");
    CefRefPtr<CefRequest> other = CefRequest::Create();
    other->SetURL("http://local.example.test/?x=1");

    // The providers are asked in this call, and GetResourceHandler then gives out what they chose,
    // so this must come first. RV_CONTINUE means that the choice was made at once, with nothing to
    // wait for.
    EXPECT_EQ(manager->OnBeforeResourceLoad(nullptr, nullptr, mine, nullptr), RV_CONTINUE);
    CefRefPtr<CefResourceHandler> handler = manager->GetResourceHandler(nullptr, nullptr, mine);
    ASSERT_TRUE(handler);
    int status = 0;
    EXPECT_EQ(ReadAll(handler, &status), "<p>hi</p>");
    EXPECT_EQ(status, 200);

    // The provider compares whole URLs, so the added query makes it decline; with no other
    // provider there is no handler.
    manager->OnBeforeResourceLoad(nullptr, nullptr, other, nullptr);
    EXPECT_FALSE(manager->GetResourceHandler(nullptr, nullptr, other));
}

} // namespace

namespace {

// A client that is every handler at once, sharing one count: the shape the
// browser integration's handler takes.
class AllHandlers : public CefClient,
                    public CefContextMenuHandler,
                    public CefDisplayHandler,
                    public CefDragHandler,
                    public CefJSDialogHandler,
                    public CefKeyboardHandler,
                    public CefLifeSpanHandler,
                    public CefLoadHandler,
                    public CefRequestHandler {
public:
    // Returning this makes a new counted reference to the same object, so whoever holds a handler
    // keeps the whole client alive.
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
    IMPLEMENT_REFCOUNTING(AllHandlers);
};

TEST(CefClientTest, one_object_can_be_every_handler_with_one_count)
{
    CefRefPtr<AllHandlers> handlers = new AllHandlers();
    CefRefPtr<CefClient> client = handlers;
    CefRefPtr<CefLoadHandler> load = client->GetLoadHandler();
    // Both casts must reach the same base object. The one from AllHandlers compiles only because
    // its many bases share a single CefBaseRefCounted; separate ones would make it ambiguous, and
    // each would count for itself.
    EXPECT_EQ(static_cast<CefBaseRefCounted*>(load.get()), static_cast<CefBaseRefCounted*>(handlers.get()));
    // Three references are held here, through three different pointer types, and all of them go to
    // the one count.
    EXPECT_FALSE(handlers->HasOneRef());
    load = nullptr;
    client = nullptr;
    EXPECT_TRUE(handlers->HasOneRef());
}

// Records what the router sends to the page.
class FakeBrowser : public CefBrowser {
public:
    // The router tests use only SendProcessMessage and the browser's identity, so the other
    // methods give fixed, empty answers.
    CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
    bool CanGoBack() override { return false; }
    void GoBack() override { }
    bool CanGoForward() override { return false; }
    void GoForward() override { }
    bool IsLoading() override { return false; }
    void Reload() override { }
    void ReloadIgnoreCache() override { }
    void StopLoad() override { }
    int GetIdentifier() override { return 1; }
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
    bool IsPopup() override { return false; }
    bool HasDocument() override { return true; }
    CefRefPtr<CefFrame> GetMainFrame() override { return nullptr; }
    CefRefPtr<CefFrame> GetFocusedFrame() override { return nullptr; }
    CefRefPtr<CefFrame> GetFrame(int64_t) override { return nullptr; }
    size_t GetFrameCount() override { return 0; }
    void GetFrameIdentifiers(std::vector<int64_t>&) override { }
    // Keeps the message and reports success, so a test can read the answers in the order they were
    // sent.
    bool SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage> message) override
    {
        sent.push_back(message);
        return true;
    }
    std::vector<CefRefPtr<CefProcessMessage>> sent;
    IMPLEMENT_REFCOUNTING(FakeBrowser);
};

// Builds the message the page side sends for a query. The slots are fixed: frame id, request id,
// request text and a flag. Its name must equal the js_query_function set in Config, or the router
// does not take it as a query.
CefRefPtr<CefProcessMessage> Query(int frameId, int requestId, const char* request)
{
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("QCefQuery");
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetInt(0, frameId);
    args->SetInt(1, requestId);
    args->SetString(2, request);
    args->SetBool(3, false);
    return message;
}

CefMessageRouterConfig Config()
{
    CefMessageRouterConfig config;
    config.js_query_function = "QCefQuery";
    config.js_cancel_function = "QCefQueryCancel";
    return config;
}

TEST(CefMessageRouterTest, a_query_nobody_takes_fails_with_minus_one_and_the_canceled_text)
{
    CefRefPtr<CefMessageRouterBrowserSide> router = CefMessageRouterBrowserSide::Create(Config());
    // The plain base class serves as a handler that takes nothing.
    CefMessageRouterBrowserSide::Handler declining;
    router->AddHandler(&declining, false);
    CefRefPtr<FakeBrowser> browser = new FakeBrowser();

    // True means that the message was a query and has been dealt with, even though no handler
    // wanted it.
    EXPECT_TRUE(router->OnProcessMessageReceived(browser, PID_RENDERER, Query(3, 9, "hello")));
    ASSERT_EQ(browser->sent.size(), 1u);
    CefRefPtr<CefListValue> answer = browser->sent[0]->GetArgumentList();
    // The answer's name is the query function's name with "#answer" added. Its slots are frame id,
    // request id and success; a failure then has its code in slot 3 and its text in slot 4.
    EXPECT_EQ(browser->sent[0]->GetName().ToString(), "QCefQuery#answer");
    EXPECT_EQ(answer->GetInt(0), 3);
    EXPECT_EQ(answer->GetInt(1), 9);
    EXPECT_FALSE(answer->GetBool(2));
    EXPECT_EQ(answer->GetInt(3), -1);
    EXPECT_EQ(answer->GetString(4).ToString(), "The query has been canceled");
    // A message with another name is left to the caller, which false tells it.
    EXPECT_FALSE(router->OnProcessMessageReceived(browser, PID_RENDERER, CefProcessMessage::Create("other")));
}

class TakingHandler : public CefMessageRouterBrowserSide::Handler {
public:
    bool OnQuery(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, const CefString& request, bool,
        CefRefPtr<CefMessageRouterBrowserSide::Callback> callback) override
    {
        // Answers before OnQuery has returned, so the router must cope with a query that is
        // finished while it is still being offered to the handlers.
        callback->Success("echo:" + request.ToString());
        return true;
    }
};

TEST(CefMessageRouterTest, a_taken_query_is_answered_once_and_is_no_longer_pending)
{
    CefRefPtr<CefMessageRouterBrowserSide> router = CefMessageRouterBrowserSide::Create(Config());
    TakingHandler taking;
    router->AddHandler(&taking, false);
    CefRefPtr<FakeBrowser> browser = new FakeBrowser();
    // Without running engine threads the callback answers on the caller's thread.
    router->OnProcessMessageReceived(browser, PID_RENDERER, Query(1, 2, "x"));
    ASSERT_EQ(browser->sent.size(), 1u);
    // After a success the text is in slot 3, where a failure has its code.
    EXPECT_TRUE(browser->sent[0]->GetArgumentList()->GetBool(2));
    EXPECT_EQ(browser->sent[0]->GetArgumentList()->GetString(3).ToString(), "echo:x");
    // Null for both browser and handler counts every pending query, so 0 shows that nothing is
    // left to be canceled later.
    EXPECT_EQ(router->GetPendingCount(nullptr, nullptr), 0);
}

} // namespace
