// The owner of every browser window and the meeting point of command
// handling. The main loop hands it each command record, which it checks
// against the record's exact size and forwards to the addressed window; in
// the other direction every event of the process leaves through Send, which
// frames, compresses and sends it to the main client. It also offers window
// messages and caption-drag mouse events to the windows, and deletes them all
// at shutdown.
#pragma once

#include "platform/window/WinApi.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class CMyWebBrowser;

class CBrowserManager {
public:
    struct WindowPair {
        HWND hWnd1;
        HWND hParkWnd;
    };
    using BrowserFactory = std::function<CMyWebBrowser*()>;

    CBrowserManager();
    virtual ~CBrowserManager();
    CBrowserManager(const CBrowserManager&) = delete;
    CBrowserManager& operator=(const CBrowserManager&) = delete;

    static CBrowserManager& GetInstance();

    // Main thread: acts on one decompressed command record.
    virtual void Dispatch(const uint8_t* record, int32_t length);
    // Any thread: sends one event; the endpoint's result, or 0 when the event
    // was dropped (events off or stopped, too large, not compressible into
    // one packet, no endpoint).
    virtual int32_t Send(uint16_t code, int32_t flag, uint32_t objId, const void* payload, int32_t length);

    bool PreTranslate(const MSG& message);
    bool RemoveBrowser(CMyWebBrowser* window);
    // Engine UI thread: never waits for the registry lock; while a command
    // holds it on the main thread the event is skipped.
    void DistributeMouse(HWND hwnd, UINT message, int x, int y);
    WindowPair GetWindowPair();
    void DelAllBrowsers(bool bDelete);
    void Shutdown();
    // Any thread: no event leaves from now on, whatever commands follow.
    void StopEvents();

    // Under m_lock: the first registered window with this object id.
    CMyWebBrowser* FindBrowser(uint32_t objId);

    // How the create command makes its window object; the default makes a
    // plain CMyWebBrowser. Tests put a recording window in its place.
    void SetBrowserFactory(BrowserFactory factory);

private:
    void CreateBrowser(uint32_t objId, const uint8_t* info);
    void ResizeBrowser(uint32_t objId, const uint8_t* info);
    void UnregisterBrowser(uint32_t objId);
    void Finish();
    void SetWindows(const uint8_t* info);
    // Runs action on the registered window with this id, under m_lock.
    void WithBrowser(uint32_t objId, const std::function<void(CMyWebBrowser&)>& action);

    HWND m_hWnd1 = 0;
    HWND m_hParkWnd = 0;
    std::vector<CMyWebBrowser*> m_Browsers;
    // The registry lock: recursive, because a window operation under it may
    // reach RemoveBrowser on the same thread; a standard mutex because the
    // engine UI thread must be able to try it.
    std::recursive_mutex m_lock;
    std::atomic<int32_t> m_bEventsEnabled { 0 };
    std::atomic<bool> m_bEventsStopped { false };
    BrowserFactory m_browserFactory;
};
