// CBaseWnd: one object, one window, their lifetimes tied.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "ForeignClient.h"
#include "WindowTestSupport.h"

#include "Common/WebBaseWnd.h"
#include "tests/support/LogCapture.h"

#include <string>
#include <vector>

namespace {

constexpr DWORD kChildStyle = 0x46010000;

// Kept outside the window object, which holds only a reference, so a test can still read the
// counts after the object has been deleted. It must outlive the window.
struct Counters {
    int destroyed = 0;
    int closed = 0;
    std::vector<UINT> messages;
};

// Records the messages it handles and lets a test refuse creation: with acceptCreation false,
// WM_NCCREATE is answered with 0. The refused message is still recorded, because the push comes
// before the check.
class TestWnd : public CBaseWnd {
public:
    explicit TestWnd(Counters& counters, bool acceptCreation = true)
        : m_counters(counters)
        , m_acceptCreation(acceptCreation)
    {
    }
    ~TestWnd() override { ++m_counters.destroyed; }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        m_counters.messages.push_back(msg);
        // Copies the handle while WM_CREATE is being handled, to show that m_hWnd is set before
        // CreateWnd returns.
        if (msg == WM_CREATE)
            handleDuringCreate = m_hWnd;
        if (msg == WM_NCCREATE && !m_acceptCreation)
            return 0;
        return DefWindowProcW(m_hWnd, msg, wParam, lParam);
    }
    bool OnClose(bool) override
    {
        ++m_counters.closed;
        return false;
    }
    HWND handleDuringCreate = 0;

private:
    Counters& m_counters;
    bool m_acceptCreation;
};

HWND CreateIn(TestWnd& wnd, const char16_t* className, HWND parent)
{
    return wnd.CreateWnd(0, className, nullptr, kChildStyle, 0, 0, 100, 50, parent, nullptr, nullptr);
}

TEST(BaseWnd, registering_one_class_name_twice_succeeds_and_the_second_window_works_like_the_first)
{
    ForeignClient main;
    uint32_t top = main.CreateTopLevel(0, 0, 200, 200);
    EXPECT_TRUE(CBaseWnd::RegisterWndClass(u"twice"));
    // The repeat must report success too, although the line above has already registered the name.
    EXPECT_TRUE(CBaseWnd::RegisterWndClass(u"twice"));
    Counters first, second;
    auto* one = new TestWnd(first);
    auto* two = new TestWnd(second);
    HWND hwndOne = CreateIn(*one, u"twice", top);
    HWND hwndTwo = CreateIn(*two, u"twice", top);
    ASSERT_NE(hwndOne, 0u);
    ASSERT_NE(hwndTwo, 0u);
    EXPECT_EQ(one->handleDuringCreate, hwndOne); // m_hWnd is set when WM_CREATE arrives
    EXPECT_EQ(two->handleDuringCreate, hwndTwo);
    EXPECT_EQ(first.messages, (std::vector<UINT> { WM_NCCREATE, WM_CREATE }));
    EXPECT_EQ(second.messages, first.messages);
    delete one;
    delete two;
}

TEST(BaseWnd, a_class_that_answers_zero_to_nccreate_creates_no_window_and_the_object_survives)
{
    ForeignClient main;
    uint32_t top = main.CreateTopLevel(0, 0, 200, 200);
    Counters counters;
    auto* refused = new TestWnd(counters, false);
    EXPECT_EQ(CreateIn(*refused, u"refusing", top), 0u);
    EXPECT_EQ(refused->m_hWnd, 0u);
    // A refused creation leaves the object with the caller. The count stays 0 here and becomes 1
    // only through the delete at the end.
    EXPECT_EQ(counters.destroyed, 0);
    EXPECT_EQ(GetWindow(top, GW_CHILD), 0u);

    // The base class itself answers 0 as well.
    auto* plain = new CBaseWnd;
    EXPECT_EQ(
        plain->CreateWnd(0, u"refusing", nullptr, kChildStyle, 0, 0, 10, 10, top, nullptr, nullptr), 0u);
    delete plain;
    delete refused;
    EXPECT_EQ(counters.destroyed, 1);
}

TEST(BaseWnd, a_window_destroyed_from_outside_deletes_its_object_once_and_logs_the_flag_as_0)
{
    ForeignClient main;
    uint32_t top = main.CreateTopLevel(0, 0, 200, 200);
    Counters counters;
    // Allocated with new because the end of the window deletes the object. This test has no delete
    // of its own, and wnd must not be used once the pump below has returned.
    auto* wnd = new TestWnd(counters);
    HWND hwnd = CreateIn(*wnd, u"outside", top);
    ASSERT_NE(hwnd, 0u);
    // Capture starts after creation, so the exact comparison below sees only lines written from
    // here on.
    LogCapture log;
    // Destroying the parent takes the child with it on the server. This process learns of that
    // through X events, so it has to pump before the counters move.
    main.Destroy(top);
    ASSERT_TRUE(PumpUntil([&] { return counters.destroyed > 0; }));
    EXPECT_EQ(counters.destroyed, 1);
    EXPECT_EQ(counters.messages.back(), static_cast<UINT>(WM_DESTROY)); // the final message goes to OnClose
    EXPECT_EQ(counters.closed, 1);
    EXPECT_EQ(log.Lines(), (std::vector<std::string> { "recv WM_NCDESTROY. IsDeleteInDestructor=0" }));
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0);
}

TEST(BaseWnd, deleting_an_object_whose_window_lives_destroys_the_window_and_logs_the_flag_as_1)
{
    ForeignClient main;
    uint32_t top = main.CreateTopLevel(0, 0, 200, 200);
    Counters counters;
    auto* wnd = new TestWnd(counters);
    HWND hwnd = CreateIn(*wnd, u"inside", top);
    ASSERT_NE(hwnd, 0u);
    LogCapture log;
    delete wnd;
    EXPECT_EQ(counters.destroyed, 1);
    EXPECT_EQ(counters.closed, 0); // the derived part was gone: only the base versions ran
    // Only the two creation messages are listed. In the test above WM_DESTROY was recorded as
    // well, because there the object was still whole when its window went.
    EXPECT_EQ(counters.messages, (std::vector<UINT> { WM_NCCREATE, WM_CREATE }));
    EXPECT_EQ(log.Lines(), (std::vector<std::string> { "recv WM_NCDESTROY. IsDeleteInDestructor=1" }));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(PumpUntil([] { return true; })); // later X notices of the window find nothing
}

TEST(BaseWnd, a_window_whose_wm_create_fails_leaves_the_object_to_its_owner)
{
    struct FailingWnd : TestWnd {
        using TestWnd::TestWnd;
        LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
        {
            // Answers -1 before TestWnd sees WM_CREATE, so that message is not recorded.
            // WM_NCCREATE still goes to TestWnd and is accepted, which makes creation fail one
            // step later than in the refusing test.
            return msg == WM_CREATE ? -1 : TestWnd::HandleMessage(msg, wParam, lParam);
        }
    };
    ForeignClient main;
    uint32_t top = main.CreateTopLevel(0, 0, 200, 200);
    Counters counters;
    auto* wnd = new FailingWnd(counters);
    EXPECT_EQ(CreateIn(*wnd, u"failing", top), 0u);
    // The failed creation must neither delete the object nor leave a handle in it, otherwise the
    // delete below would free it a second time.
    EXPECT_EQ(counters.destroyed, 0);
    EXPECT_EQ(wnd->m_hWnd, 0u);
    delete wnd;
    EXPECT_EQ(counters.destroyed, 1);
}

} // namespace
