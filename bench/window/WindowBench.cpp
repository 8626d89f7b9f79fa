// How fast a posted message wakes a waiting thread (the main loop's and the
// engine UI thread's wait), what an empty PeekMessageW costs a pass, and
// what drawing one engine frame costs.
#include "platform/window/WinApi.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

// One round trip: post to a thread waiting in MsgWaitForFds, which posts back.
void BM_PostThreadMessageRoundTrip(benchmark::State& state)
{
    DWORD self = GetCurrentThreadId();
    std::promise<DWORD> echoId;
    std::thread echo([&] {
        echoId.set_value(GetCurrentThreadId());
        MSG msg;
        for (;;) {
            MsgWaitForFds(0, nullptr, INFINITE);
            while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT)
                    return;
                PostThreadMessageW(self, WM_APP, 0, 0);
            }
        }
    });
    DWORD echoThread = echoId.get_future().get();
    MSG msg;
    for (auto _ : state) {
        PostThreadMessageW(echoThread, WM_APP, 0, 0);
        while (!PeekMessageW(&msg, 0, 0, 0, PM_REMOVE))
            MsgWaitForFds(0, nullptr, INFINITE);
    }
    PostThreadMessageW(echoThread, WM_QUIT, 0, 0);
    echo.join();
}
BENCHMARK(BM_PostThreadMessageRoundTrip)->UseRealTime();

// An event set by another thread, as a channel record's arrival would be.
void BM_EventWakeRoundTrip(benchmark::State& state)
{
    HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> stop { false };
    std::thread echo([&] {
        while (!stop) {
            if (MsgWaitForMultipleObjects(1, &ping, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0)
                SetEvent(pong);
        }
    });
    for (auto _ : state) {
        SetEvent(ping);
        MsgWaitForMultipleObjects(1, &pong, FALSE, INFINITE, QS_ALLINPUT);
    }
    stop = true;
    echo.join();
    CloseHandle(ping);
    CloseHandle(pong);
}
BENCHMARK(BM_EventWakeRoundTrip)->UseRealTime();

void BM_EmptyPeekMessage(benchmark::State& state)
{
    MSG msg;
    for (auto _ : state)
        benchmark::DoNotOptimize(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
}
BENCHMARK(BM_EmptyPeekMessage);

// One 800x600 frame into a mapped window (needs DISPLAY).
void BM_DrawBitmapFrame(benchmark::State& state)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"drawbench";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, u"drawbench", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, 0, nullptr,
        nullptr, nullptr);
    if (!hwnd) {
        state.SkipWithError("no X display");
        return;
    }
    std::vector<uint8_t> frame(800 * 600 * 4, 0x80);
    for (auto _ : state) {
        DrawBitmap(hwnd, 0, 0, 800, 600, frame.data(), 800 * 4);
        RECT rect;
        GetClientRect(hwnd, &rect); // a round trip: the frame has reached the server
    }
    DestroyWindow(hwnd);
}
BENCHMARK(BM_DrawBitmapFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
