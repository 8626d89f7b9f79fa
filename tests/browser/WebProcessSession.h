// The web process as the main client runs it, for the real-engine tests:
// build/bin/zumbrahomepage started with this test as its main client (a
// main-client channel of the test, -time= as given), its data folder in a
// folder of the test, the main client's windows made by a second X client.
// Events are read back decompressed; pages can be served by a local HTTP
// server that holds its answer until the test releases it.
#pragma once

#include "commands/CommandSet.h"
#include "tools/mainclient/MainClientChannel.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct WebEvent {
    commands::CmdHeader header;
    std::vector<uint8_t> payload;
};

class WebProcessSession {
public:
    WebProcessSession();
    ~WebProcessSession();

    // Starts the program and enables events; false when it did not connect.
    bool Start(uint32_t dwServerTime = 0);
    void Send(uint16_t code, uint32_t objId, const void* payload = nullptr, size_t size = 0);
    // Waits for the next event that matches; earlier ones are kept.
    std::optional<WebEvent> WaitFor(const std::function<bool(const WebEvent&)>& match,
        std::chrono::milliseconds timeout = std::chrono::seconds(15));
    std::optional<WebEvent> WaitForCode(
        uint16_t code, std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Every event so far.
    std::vector<WebEvent> Events();
    // Ends the program with the finish command; true when it exited.
    bool Finish();
    // Lines of this run's log files that contain text (after Finish).
    std::vector<std::string> LogLinesWith(const std::string& text) const;

private:
    void Collect(std::chrono::milliseconds timeout);

    MainClientChannel m_channel;
    std::filesystem::path m_workDir;
    pid_t m_pid = 0;
    std::vector<WebEvent> m_events;
    size_t m_nextUnmatched = 0;
};

// One page over HTTP on 127.0.0.1, answered only once Release() was called.
class HeldPageServer {
public:
    explicit HeldPageServer(std::string html);
    ~HeldPageServer();
    std::string Url() const;
    void Release();

private:
    void Serve();

    std::string m_html;
    int m_listen = -1;
    int m_port = 0;
    std::mutex m_lock;
    std::condition_variable m_released;
    bool m_bReleased = false;
    bool m_bStopping = false;
    std::thread m_thread;
};

// A page as a data: URL.
std::string DataUrl(const std::string& html);
