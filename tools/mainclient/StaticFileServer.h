// A very small HTTP server for the demo pages: serves the files of one
// folder on 127.0.0.1 with GET, one request per connection. Connections are
// served at once, each on a thread of its own with receive and send
// time-outs, so a client that is idle or reads slowly delays nobody else;
// beyond kMaxConnections at once a connection is closed unanswered. It
// answers only paths inside its folder (no "..", no hidden files, no NUL or
// control bytes, no symbolic link that leads out of the folder), so a page
// cannot read anything else of the machine.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace mainclient {

class StaticFileServer {
public:
    StaticFileServer() = default;
    ~StaticFileServer();
    StaticFileServer(const StaticFileServer&) = delete;
    StaticFileServer& operator=(const StaticFileServer&) = delete;

    // Binds a port of the system's choice on 127.0.0.1 and starts serving.
    bool Start(const std::string& folder, std::string& error);
    void Stop();

    uint16_t Port() const { return m_port; }
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // The file a request path names, or empty when it is not one we serve.
    static std::string FileForPath(const std::string& folder, const std::string& requestPath);

    static constexpr int kMaxConnections = 32;
    static constexpr int kTimeoutSeconds = 5; // for each receive and each send

private:
    void Serve();
    void Answer(int connection) const;
    void Connection(int connection);

    std::string m_folder;
    int m_listener = -1;
    int m_stopPipe[2] = { -1, -1 };
    uint16_t m_port = 0;
    std::thread m_thread;
    std::mutex m_lock; // guards the open connections
    std::set<int> m_connections;
    std::condition_variable m_connectionsChanged;
};

} // namespace mainclient
