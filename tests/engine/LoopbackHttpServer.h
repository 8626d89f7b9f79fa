// A tiny HTTP/1.0 server on 127.0.0.1 for engine tests: serves fixed pages
// (or whole fixed responses) by path, a thread per connection, and counts
// the requests it saw and keeps the last one's head.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();

    void Serve(const std::string& path, const std::string& body, const std::string& type = "text/html");
    // Answers path with response as it stands: status line, headers, body.
    void ServeRaw(const std::string& path, const std::string& response);
    std::string Url(const std::string& path) const;
    int Port() const { return m_port; }
    int RequestsFor(const std::string& path);
    // The request line and headers of the last request for path.
    std::string LastRequest(const std::string& path);

private:
    void Run();
    void Answer(int connection);
    void Respond(int connection);

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop { false };
    std::mutex m_mutex;
    std::map<std::string, std::pair<std::string, std::string>> m_pages;
    std::map<std::string, int> m_hits;
    std::map<std::string, std::string> m_raw;
    std::map<std::string, std::string> m_lastRequest;
    int m_open = 0;
    std::condition_variable m_idle;
    std::thread m_thread;
};
