// Helpers shared by the window layer's tests: a recording window procedure
// and a pump that runs the calling thread's messages until a condition holds.
#pragma once

#include "platform/window/WinApi.h"
#include "tests/support/ShellCommand.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct Recorded {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    void* createParam; // for WM_NCCREATE / WM_CREATE
};

// Every message reaching RecordingProc, in order.
class MessageLog {
public:
    static MessageLog& Instance();
    void Clear();
    void Add(const Recorded& message);
    std::vector<Recorded> All();
    std::vector<UINT> MessagesOf(HWND hwnd);
    bool Has(HWND hwnd, UINT message);
    // What WM_NCCREATE answers (TRUE creates the window).
    LRESULT ncCreateResult = TRUE;

private:
    std::mutex m_lock;
    std::vector<Recorded> m_messages;
};

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Registers the recording class under `name` once per process.
void RegisterRecordingClass(const char16_t* name);

// Takes and dispatches the calling thread's messages until `done` or the
// time-out; returns `done()`.
bool PumpUntil(
    const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(3));
