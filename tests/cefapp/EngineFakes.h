// gmock fakes of the engine objects the client handler talks to (browser,
// host, frame, the window it notifies) and helpers to build process
// messages and run code on the engine UI thread.
#pragma once

#include "CefViewBrowserApp/CefWindow.h"
#include "platform/engine/Cef.h"
#include "platform/engine/EngineThreads.h"

#include <gmock/gmock.h>

#include <future>
#include <string>
#include <variant>
#include <vector>

// A method without an action set by the test returns gmock's default, 0 for these int results.
class MockWindow : public CCefWindow {
public:
    MOCK_METHOD(int, BrowHandler_AfterCreate, (), (override));
    MOCK_METHOD(int, BrowHandler_LoadStart, (), (override));
    MOCK_METHOD(int, BrowHandler_LoadEnd, (CefRefPtr<CefFrame> frame), (override));
    MOCK_METHOD(int, BrowHandler_ScriptCall,
        (int nBrowserId, int nFrameId, const std::u16string& strName,
            const std::vector<std::u16string>& args),
        (override));
    MOCK_METHOD(int, BrowHandler_SchemeUrl, (std::string strUrl), (override));
};

class MockFrame : public CefFrame {
public:
    MOCK_METHOD(bool, IsValid, (), (override));
    MOCK_METHOD(void, LoadURL, (const CefString& url), (override));
    MOCK_METHOD(void, LoadString, (const CefString& string_val, const CefString& url), (override));
    MOCK_METHOD(void, ExecuteJavaScript, (const CefString& code, const CefString& script_url, int start_line),
        (override));
    MOCK_METHOD(bool, IsMain, (), (override));
    MOCK_METHOD(bool, IsFocused, (), (override));
    MOCK_METHOD(CefString, GetName, (), (override));
    MOCK_METHOD(int64_t, GetIdentifier, (), (override));
    MOCK_METHOD(CefRefPtr<CefFrame>, GetParent, (), (override));
    MOCK_METHOD(CefString, GetURL, (), (override));
    MOCK_METHOD(CefRefPtr<CefBrowser>, GetBrowser, (), (override));
    // Supplies the reference count CefRefPtr works with. The mock deletes itself when the count
    // reaches zero, and its expectations are verified at that moment, so it must be created with
    // new and held by a CefRefPtr.
    IMPLEMENT_REFCOUNTING(MockFrame);
};

class MockHost : public CefBrowserHost {
public:
    MOCK_METHOD(CefRefPtr<CefBrowser>, GetBrowser, (), (override));
    MOCK_METHOD(void, CloseBrowser, (bool force_close), (override));
    MOCK_METHOD(void, SetFocus, (bool focus), (override));
    MOCK_METHOD(CefWindowHandle, GetWindowHandle, (), (override));
    MOCK_METHOD(CefRefPtr<CefClient>, GetClient, (), (override));
    MOCK_METHOD(void, ShowDevTools,
        (const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefBrowserSettings& settings,
            const CefPoint& inspect_element_at),
        (override));
    MOCK_METHOD(void, CloseDevTools, (), (override));
    MOCK_METHOD(void, WasResized, (), (override));
    IMPLEMENT_REFCOUNTING(MockHost);
};

// On its own this mock returns null pointers for its host and frames, 0 for its identifier and
// false for its flags; MakeBrowser supplies the answers that tie a usable browser together.
class MockBrowser : public CefBrowser {
public:
    MOCK_METHOD(CefRefPtr<CefBrowserHost>, GetHost, (), (override));
    MOCK_METHOD(bool, CanGoBack, (), (override));
    MOCK_METHOD(void, GoBack, (), (override));
    MOCK_METHOD(bool, CanGoForward, (), (override));
    MOCK_METHOD(void, GoForward, (), (override));
    MOCK_METHOD(bool, IsLoading, (), (override));
    MOCK_METHOD(void, Reload, (), (override));
    MOCK_METHOD(void, ReloadIgnoreCache, (), (override));
    MOCK_METHOD(void, StopLoad, (), (override));
    MOCK_METHOD(int, GetIdentifier, (), (override));
    MOCK_METHOD(bool, IsSame, (CefRefPtr<CefBrowser> that), (override));
    MOCK_METHOD(bool, IsPopup, (), (override));
    MOCK_METHOD(bool, HasDocument, (), (override));
    MOCK_METHOD(CefRefPtr<CefFrame>, GetMainFrame, (), (override));
    MOCK_METHOD(CefRefPtr<CefFrame>, GetFocusedFrame, (), (override));
    MOCK_METHOD(CefRefPtr<CefFrame>, GetFrame, (int64_t identifier), (override));
    MOCK_METHOD(size_t, GetFrameCount, (), (override));
    MOCK_METHOD(void, GetFrameIdentifiers, (std::vector<int64_t> & identifiers), (override));
    MOCK_METHOD(bool, SendProcessMessage, (CefProcessId target_process, CefRefPtr<CefProcessMessage> message),
        (override));
    IMPLEMENT_REFCOUNTING(MockBrowser);
};

// One fake browser with its host and main frame, wired together.
struct FakeBrowser {
    // The pointers keep the mock types rather than the engine interfaces, so a test can set
    // expectations on any of the three directly. NiceMock silences the warnings for calls nobody
    // expected. MakeBrowser fills the fields by position, so their order matters.
    CefRefPtr<testing::NiceMock<MockBrowser>> browser;
    CefRefPtr<testing::NiceMock<MockHost>> host;
    CefRefPtr<testing::NiceMock<MockFrame>> frame;
};

// The answers are set with ON_CALL, which allows any number of calls, none included, and lets a
// test override each one. The browser's actions hold references to host and frame, but neither is
// given one back: their GetBrowser still returns null. Without such a cycle all three are freed
// once the last outside reference is gone.
inline FakeBrowser MakeBrowser(int nId, bool bPopup)
{
    using testing::Return;
    FakeBrowser fake { new testing::NiceMock<MockBrowser>(), new testing::NiceMock<MockHost>(),
        new testing::NiceMock<MockFrame>() };
    ON_CALL(*fake.browser, GetIdentifier()).WillByDefault(Return(nId));
    ON_CALL(*fake.browser, IsPopup()).WillByDefault(Return(bPopup));
    // Return stores this pointer inside the mock, so the host lives at least as long as the
    // browser does, even if the FakeBrowser is gone.
    ON_CALL(*fake.browser, GetHost()).WillByDefault(Return(CefRefPtr<CefBrowserHost>(fake.host)));
    ON_CALL(*fake.browser, GetMainFrame()).WillByDefault(Return(CefRefPtr<CefFrame>(fake.frame)));
    // Sameness goes by identifier, not by object: two fakes both made with 7 count as the same
    // browser, while one made with 8, or a null pointer, does not. Capturing the number alone
    // avoids a reference from the browser to itself.
    ON_CALL(*fake.browser, IsSame(testing::_)).WillByDefault([nId](CefRefPtr<CefBrowser> that) {
        return that && that->GetIdentifier() == nId;
    });
    ON_CALL(*fake.frame, IsMain()).WillByDefault(Return(true));
    return fake;
}

// A value of a process message's argument list.
struct Opaque {
    // Only a type is carried, for list entries whose type matters to a test but which have no
    // value to give.
    CefValueType type;
};
using ListItem = std::variant<std::monostate, bool, int, double, std::string, Opaque>;

// Item i of the vector lands at index i of the argument list. An empty std::monostate writes an
// explicit null, so it keeps its place and later arguments do not move up.
inline CefRefPtr<CefProcessMessage> MakeMessage(const std::string& name, const std::vector<ListItem>& items)
{
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    // The list belongs to the message, so what is written through it is part of the message
    // returned.
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    for (size_t i = 0; i < items.size(); ++i) {
        const ListItem& item = items[i];
        // Each branch asks for the exact type held, so nothing is converted: true, 1 and 1.5
        // become a bool, an int and a double. The last branch takes Opaque as the one type left; a
        // type added to ListItem needs its own branch before it, or std::get throws.
        if (std::holds_alternative<std::monostate>(item))
            list->SetNull(i);
        else if (auto* b = std::get_if<bool>(&item))
            list->SetBool(i, *b);
        else if (auto* n = std::get_if<int>(&item))
            list->SetInt(i, *n);
        else if (auto* d = std::get_if<double>(&item))
            list->SetDouble(i, *d);
        else if (auto* s = std::get_if<std::string>(&item))
            list->SetString(i, *s);
        else
            list->SetOpaque(i, std::get<Opaque>(item).type);
    }
    return message;
}

// Runs f on the engine UI thread and waits for it.
template<class F> void RunOnUi(F f)
{
    // The promise and f live on this stack frame and the task uses them by reference, which works
    // because the function does not return before the task has signalled. It must not be called on
    // the UI thread, where it would wait for a task queued behind itself, and that thread must be
    // running, or the wait never ends.
    std::promise<void> done;
    CefPostTask(TID_UI, CefCreateClosureTask([&] {
        f();
        // Signalled only after f has returned, so its effects are visible to the caller once the
        // wait ends. An f that throws never gets here.
        done.set_value();
    }));
    done.get_future().wait();
}

// The engine's UI and IO threads, without a browser engine.
class EngineThreadsTest : public testing::Test {
protected:
    // The threads belong to one instance shared by the whole process, so each test's start is
    // paired with a stop. A derived fixture with its own SetUp has to call this one before it
    // posts tasks or uses RunOnUi.
    void SetUp() override { EngineThreads::Instance().Start({}); }
    void TearDown() override { EngineThreads::Instance().Stop(); }
};
