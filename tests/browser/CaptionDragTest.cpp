// Caption dragging: the band rules against real windows, and the browser
// manager handing mouse events to the window whose engine browser was hit.
#include "browser/CaptionDrag.h"
#include "platform/window/WinApi.h"
#include "tests/browser/BrowserWindowFixture.h"
#include "platform/window/ThreadContext.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool) break gtest's names.
#include <X11/X.h>

namespace {

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MakeWindow(HWND parent, int x, int y, int width, int height)
{
    // A function-local static, so the class is registered once, on the first call, however many
    // windows follow.
    static const bool registered = [] {
        WNDCLASSW wc {};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = u"dragtest";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    // With a parent the window is made as a child; without one the style is 0 and it becomes a
    // top-level window that the test must destroy itself.
    const DWORD style = parent ? 0x56010000 : 0;
    return CreateWindowExW(
        0, u"dragtest", nullptr, style, x, y, width, height, parent, nullptr, nullptr, nullptr);
}

RECT RectOf(HWND hwnd)
{
    RECT rect {};
    GetWindowRect(hwnd, &rect);
    return rect;
}

// A drag window at (200, 150) whose top is filled by a browser chain.
class CaptionDragTest : public testing::Test {
protected:
    // Builds the chain hDrag, hBrowser, hEngine, hEngineChild, each the only child of the one
    // before and all of the same size. The top edge is read back after showing and not taken as
    // 150, so the distances in the tests hold wherever the window really ended up.
    void SetUp() override
    {
        hDrag = MakeWindow(0, 200, 150, 400, 300);
        ShowWindow(hDrag, SW_SHOW);
        hBrowser = MakeWindow(hDrag, 0, 0, 400, 300);
        hEngine = MakeWindow(hBrowser, 0, 0, 400, 300);
        hEngineChild = MakeWindow(hEngine, 0, 0, 400, 300);
        top = RectOf(hDrag).top;
    }
    void TearDown() override
    {
        if (IsWindow(hDrag))
            DestroyWindow(hDrag);
    }
    // Moves are made with the left button held unless leftDown says otherwise.
    bool Mouse(UINT msg, int x, int y, int32_t captionHeight = 40, bool leftDown = true)
    {
        // The event always hits hEngineChild, the deepest window, while the band names hEngine, so
        // each call also relies on the chain lookup. bDragging and ptLast are handed over to be
        // updated, which is how a press carries over to the next move.
        return OnCaptionBandMouse(
            { hEngine, hDrag, captionHeight }, { bDragging, ptLast }, hEngineChild, msg, x, y, leftDown);
    }

    HWND hDrag = 0, hBrowser = 0, hEngine = 0, hEngineChild = 0;
    int top = 0;
    uint8_t bDragging = 0;
    POINT ptLast {};
};

TEST_F(CaptionDragTest, a_press_starts_a_drag_only_inside_the_band)
{
    // dy is the distance from the drag window's top edge. With a band of 40 the rows 0 to 39
    // belong to it; 40 is the first row below and -1 lies above the window.
    const struct {
        int dy;
        bool starts;
    } cases[] = { { 10, true }, { 0, true }, { 39, true }, { 40, false }, { 41, false }, { -1, false } };
    for (const auto& c : cases) {
        bDragging = 1; // every press first ends what was going on
        // True even where no drag starts: the result says that the event belongs to this window,
        // not that it did something.
        EXPECT_TRUE(Mouse(WM_LBUTTONDOWN, 300, top + c.dy));
        EXPECT_EQ(bDragging != 0, c.starts) << "distance " << c.dy;
    }
}

TEST_F(CaptionDragTest, moves_shift_the_drag_window_by_the_mouse_travel_until_the_release)
{
    LogCapture log;
    const RECT before = RectOf(hDrag);
    Mouse(WM_LBUTTONDOWN, 300, top + 10);
    EXPECT_EQ(log.LinesWith("mouse down.pt.y=").size(), 1u);
    EXPECT_EQ(log.LinesWith("mouse down.pt.y=")[0],
        "mouse down.pt.y=" + std::to_string(top + 10) + ", rect.top=" + std::to_string(top)
            + ", m_wcri.captionHeight=40");
    // From (300, top + 10) to (315, top + 3) is 15 right and 7 up, and the window must shift by
    // just that.
    Mouse(WM_MOUSEMOVE, 315, top + 3);
    RECT after = RectOf(hDrag);
    EXPECT_EQ(after.left - before.left, 15);
    EXPECT_EQ(after.top - before.top, -7);
    EXPECT_EQ(after.right - after.left, 400); // size unchanged
    // The next move is measured from the last one.
    Mouse(WM_MOUSEMOVE, 320, top + 5);
    after = RectOf(hDrag);
    // This move adds 5 and 2 to the earlier 15 and -7, which makes 20 and -5. Measuring again from
    // the press on top of the first shift would give 35 and -12.
    EXPECT_EQ(after.left - before.left, 20);
    EXPECT_EQ(after.top - before.top, -5);
    Mouse(WM_LBUTTONUP, 320, top + 5);
    EXPECT_EQ(bDragging, 0);
    EXPECT_EQ(log.LinesWith("mouse up.").size(), 1u);
    // A plain move after the release, far enough that a drag still going on would show.
    Mouse(WM_MOUSEMOVE, 400, top + 100);
    EXPECT_EQ(RectOf(hDrag).left, after.left);
}

// When the hook dropped a release (the registry was busy), plain moves kept
// dragging the window after the button was up.
TEST_F(CaptionDragTest, a_move_without_the_left_button_ends_a_drag_whose_release_was_missed)
{
    LogCapture log;
    Mouse(WM_LBUTTONDOWN, 300, top + 10);
    Mouse(WM_MOUSEMOVE, 310, top + 10);
    const RECT moved = RectOf(hDrag);
    // The button is reported as up, so this move counts as the missed release: it logs "mouse
    // up.", clears the flag and does not shift the window by the 40 it travelled.
    EXPECT_TRUE(Mouse(WM_MOUSEMOVE, 350, top + 50, 40, false));
    EXPECT_EQ(bDragging, 0);
    EXPECT_EQ(log.LinesWith("mouse up.").size(), 1u);
    // The button reads as held again, but a drag that has ended needs a new press to start.
    Mouse(WM_MOUSEMOVE, 400, top + 80);
    const RECT after = RectOf(hDrag);
    EXPECT_EQ(after.left, moved.left);
    EXPECT_EQ(after.top, moved.top);
}

TEST_F(CaptionDragTest, a_release_after_a_press_outside_the_band_logs_nothing)
{
    LogCapture log;
    // 100 is well below the band of 40, so no drag starts. The move and the release then find
    // nothing to end, and the log stays empty.
    Mouse(WM_LBUTTONDOWN, 300, top + 100);
    Mouse(WM_MOUSEMOVE, 310, top + 110);
    Mouse(WM_LBUTTONUP, 310, top + 110);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(CaptionDragTest, without_a_band_no_event_is_this_windows_and_other_buttons_do_nothing)
{
    // A height of zero or less means there is no band, and the event is refused although it hits
    // the right window.
    for (int32_t height : { 0, -5 })
        EXPECT_FALSE(Mouse(WM_LBUTTONDOWN, 300, top + 1, height));
    // A right press in the band is still this window's event, but it leaves the drag flag alone.
    EXPECT_TRUE(Mouse(WM_RBUTTONDOWN, 300, top + 1));
    EXPECT_EQ(bDragging, 0);
}

TEST_F(CaptionDragTest, events_outside_the_chain_of_first_children_are_not_this_windows)
{
    const HWND hSibling = MakeWindow(hEngine, 0, 0, 10, 10); // now the first child
    const HWND hOther = MakeWindow(0, 0, 0, 10, 10);
    // The new sibling lies above hEngineChild and takes its place in the chain. That leaves
    // hEngine and hSibling as hits, while hEngineChild, the unrelated hOther and hBrowser, which
    // lies above the band's engine window, are refused. An engine window of 0 matches nothing.
    const CaptionBand band { hEngine, hDrag, 40 };
    EXPECT_TRUE(OnCaptionBandMouse(band, { bDragging, ptLast }, hSibling, WM_LBUTTONDOWN, 1, 1, true));
    EXPECT_TRUE(OnCaptionBandMouse(band, { bDragging, ptLast }, hEngine, WM_LBUTTONDOWN, 1, 1, true));
    EXPECT_FALSE(OnCaptionBandMouse(band, { bDragging, ptLast }, hEngineChild, WM_LBUTTONDOWN, 1, 1, true));
    EXPECT_FALSE(OnCaptionBandMouse(band, { bDragging, ptLast }, hOther, WM_LBUTTONDOWN, 1, 1, true));
    EXPECT_FALSE(OnCaptionBandMouse(band, { bDragging, ptLast }, hBrowser, WM_LBUTTONDOWN, 1, 1, true));
    EXPECT_FALSE(OnCaptionBandMouse({ 0, hDrag, 40 }, { bDragging, ptLast }, hEngine, WM_LBUTTONDOWN, 1, 1, true));
    // hOther is a top-level window and needs its own destroy; hSibling goes with the drag window
    // in TearDown.
    DestroyWindow(hOther);
}

TEST_F(CaptionDragTest, a_destroyed_drag_window_is_not_moved_and_the_state_still_follows_the_button)
{
    const HWND hGone = MakeWindow(0, 10, 10, 50, 50);
    // Read while the window exists, since the later mouse positions are based on its top edge.
    const RECT rect = RectOf(hGone);
    uint8_t dragging = 0;
    POINT last {};
    const CaptionBand band { hEngine, hGone, 40 };
    OnCaptionBandMouse(band, { dragging, last }, hEngine, WM_LBUTTONDOWN, 20, rect.top + 5, true);
    ASSERT_EQ(dragging, 1);
    DestroyWindow(hGone);
    // The window is gone between press and move. The move is still accepted and the last point
    // still advances to (30, rect.top + 9), so the state stays in step with the mouse until the
    // release clears it.
    EXPECT_TRUE(OnCaptionBandMouse(band, { dragging, last }, hEngine, WM_MOUSEMOVE, 30, rect.top + 9, true));
    EXPECT_EQ(last.x, 30);
    EXPECT_EQ(last.y, rect.top + 9);
    OnCaptionBandMouse(band, { dragging, last }, hEngine, WM_LBUTTONUP, 30, rect.top + 9, false);
    EXPECT_EQ(dragging, 0);
}

TEST(WindowChain, follows_first_children_only)
{
    const HWND hRoot = MakeWindow(0, 0, 0, 50, 50);
    // Made before hFirst and so below it, which keeps it off the chain although it is a child of
    // the root.
    const HWND hLower = MakeWindow(hRoot, 0, 0, 10, 10);
    const HWND hFirst = MakeWindow(hRoot, 0, 0, 10, 10); // newest is topmost: the first child
    const HWND hDeep = MakeWindow(hFirst, 0, 0, 5, 5);
    EXPECT_TRUE(IsInWindowChain(hRoot, hRoot));
    EXPECT_TRUE(IsInWindowChain(hFirst, hRoot));
    EXPECT_TRUE(IsInWindowChain(hDeep, hRoot));
    EXPECT_FALSE(IsInWindowChain(hLower, hRoot));
    // The search only goes down: an ancestor is not in the chain of its descendant. A 0 on either
    // side, or on both, never matches.
    EXPECT_FALSE(IsInWindowChain(hRoot, hFirst));
    EXPECT_FALSE(IsInWindowChain(0, hRoot));
    EXPECT_FALSE(IsInWindowChain(hRoot, 0));
    EXPECT_FALSE(IsInWindowChain(0, 0));
    DestroyWindow(hRoot);
}

// Two browser windows, each with its own engine browser and band.
class DistributedDragTest : public BrowserWindowTest {
protected:
    // On the engine UI thread: as if the hook ran for a message taken with
    // the left button held (its GetKeyState reads the taken message).
    static void TakenWithLeftButton(bool held)
    {
        MSG taken {};
        taken.keyState = held ? Button1Mask : 0;
        winx::ThreadContext::Current().NoteTaken(taken);
    }
};

TEST_F(DistributedDragTest, the_window_whose_engine_browser_was_hit_handles_the_event_and_lost_focus_ends_it)
{
    // The two drag windows lie apart and are not the browsers' parent, so a shift of either one
    // can only come from its own band.
    const HWND hDrag1 = MakeWindow(0, 100, 100, 300, 200);
    const HWND hDrag2 = MakeWindow(0, 500, 100, 300, 200);
    CMyWebBrowser* first = Create(1, 300, 200, hDrag1, 40);
    CMyWebBrowser* second = Create(2, 300, 200, hDrag2, 40);
    FakeBrowser fake1 = MakeEngineBrowser(*first, 1);
    Attach(*first, fake1);
    // Saved now, because the next MakeEngineBrowser call overwrites hEngineWnd and hEngineChild.
    const HWND hEngine1 = hEngineWnd;
    FakeBrowser fake2 = MakeEngineBrowser(*second, 2);
    Attach(*second, fake2);
    const HWND hEngine2Child = hEngineChild;

    const RECT before = RectOf(hDrag2);
    CBrowserManager& manager = CBrowserManager::GetInstance();
    // The hit is the child of the second engine window, so the manager must pass over the first
    // browser window and start the drag in the second alone.
    RunOnUi(
        [&] { manager.DistributeMouse(hEngine2Child, WM_LBUTTONDOWN, before.left + 50, before.top + 10); });
    EXPECT_FALSE(CMyWebBrowserProbe::IsDragging(*first));
    EXPECT_TRUE(CMyWebBrowserProbe::IsDragging(*second));
    RunOnUi([&] {
        // Without the held button the move would count as a missed release and end the drag
        // instead of shifting the window.
        TakenWithLeftButton(true);
        manager.DistributeMouse(hEngine2Child, WM_MOUSEMOVE, before.left + 65, before.top + 3);
    });
    const RECT moved = RectOf(hDrag2);
    EXPECT_EQ(moved.left - before.left, 15);
    EXPECT_EQ(moved.top - before.top, -7);

    Command(commands::CMD_SRV_LOST_FOCUS, 2);
    EXPECT_FALSE(CMyWebBrowserProbe::IsDragging(*second));
    RunOnUi([&] {
        // The button is reported as held again, so the window can stay where it is only because
        // lost focus ended the drag.
        TakenWithLeftButton(true);
        manager.DistributeMouse(hEngine2Child, WM_MOUSEMOVE, before.left + 90, before.top + 30);
    });
    EXPECT_EQ(RectOf(hDrag2).left, moved.left);
    // The first window's own browser still answers for itself.
    RunOnUi([&] { manager.DistributeMouse(hEngine1, WM_LBUTTONDOWN, 150, RectOf(hDrag1).top + 1); });
    EXPECT_TRUE(CMyWebBrowserProbe::IsDragging(*first));
    // These are top-level windows outside hParent, so the fixture's TearDown does not destroy
    // them.
    DestroyWindow(hDrag1);
    DestroyWindow(hDrag2);
}

} // namespace
