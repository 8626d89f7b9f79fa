// One engine thread (UI or IO): runs posted tasks in order, delayed tasks
// when due, and between tasks lets an optional pump wait for and dispatch
// the thread's other work (the UI thread's window messages).
#pragma once

#include "platform/engine/CefTask.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Work besides tasks that a thread waits for. Wait blocks until Wake is
// called, the pump's own work arrives or the time-out passes; Dispatch
// handles what arrived. All three but Wake run on the engine thread.
class EngineThreadPump {
public:
    virtual ~EngineThreadPump() = default;
    virtual void Wait(int timeoutMs) = 0;
    virtual void Wake() = 0;
    virtual void Dispatch() = 0;
};

class EngineThread {
public:
    // pumpFactory (may be empty) makes the pump on the new thread itself.
    EngineThread(std::string name, std::function<std::unique_ptr<EngineThreadPump>()> pumpFactory = {});
    ~EngineThread();
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    bool Post(CefRefPtr<CefTask> task, int64_t delayMs = 0);
    bool IsCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }
    // Runs what was posted so far, then ends the thread and joins it. Tasks
    // posted afterwards are refused.
    void Stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point due;
        uint64_t sequence;
        CefRefPtr<CefTask> task;
    };
    void Run(std::function<std::unique_ptr<EngineThreadPump>()> pumpFactory);
    void Wake();

    std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Pending> m_tasks; // ordered by (due, sequence)
    uint64_t m_sequence = 0;
    bool m_stopping = false;
    bool m_accepting = true;
    bool m_started = false;
    EngineThreadPump* m_pump = nullptr; // owned by Run's frame
    std::thread m_thread;
};
