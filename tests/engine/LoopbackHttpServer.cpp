/*
 * Accepts connections on one thread and answers each on a detached thread of its own, which reads
 * a request head, picks the response by path, writes it and closes the connection. Tests may add
 * pages and read the counters meanwhile, as one mutex guards the maps and the number of open
 * connections. The destructor first ends the accepting thread and then waits for that number to
 * reach zero, because the detached threads still use the object.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

LoopbackHttpServer::LoopbackHttpServer()
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still 0, so the system picks a free one, and getsockname then tells
    // which.
    bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    listen(m_listen, 16);
    m_thread = std::thread([this] { Run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    m_stop = true;
    m_thread.join();
    close(m_listen);
    // The accepting thread has ended by now, so the number of open connections can only fall.
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [&] { return m_open == 0; });
}

void LoopbackHttpServer::Serve(const std::string& path, const std::string& body, const std::string& type)
{
    std::lock_guard lock(m_mutex);
    m_pages[path] = { type, body };
}

void LoopbackHttpServer::ServeRaw(const std::string& path, const std::string& response)
{
    std::lock_guard lock(m_mutex);
    m_raw[path] = response;
}

std::string LoopbackHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

int LoopbackHttpServer::RequestsFor(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    return m_hits[path];
}

std::string LoopbackHttpServer::LastRequest(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    return m_lastRequest[path];
}

void LoopbackHttpServer::Run()
{
    while (!m_stop) {
        pollfd p { m_listen, POLLIN, 0 };
        // The wait ends after 50 ms even without a connection, so a stop is noticed soon.
        if (poll(&p, 1, 50) <= 0)
            continue;
        int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        // One thread a connection: Chromium opens spare connections that
        // never send a request, and they must not hold up the real ones.
        {
            // Counted before the thread starts; otherwise the destructor could see zero while a
            // connection is about to be answered.
            std::lock_guard lock(m_mutex);
            ++m_open;
        }
        std::thread([this, c] { Answer(c); }).detach();
    }
}

void LoopbackHttpServer::Answer(int c)
{
    Respond(c);
    close(c);
    // The lock is held through the notify, so the destructor can't return and destroy the
    // condition variable while it is in use.
    std::lock_guard lock(m_mutex);
    --m_open;
    m_idle.notify_all();
}

void LoopbackHttpServer::Respond(int c)
{
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd q { c, POLLIN, 0 };
        if (poll(&q, 1, 2000) <= 0)
            break;
        ssize_t n = read(c, buffer, sizeof buffer);
        if (n <= 0)
            break;
        request.append(buffer, static_cast<size_t>(n));
    }
    // The path stands between the first two spaces: "GET /keys HTTP/1.1" gives /keys. Without two
    // spaces it counts as /.
    size_t start = request.find(' ');
    size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
    std::string path = end == std::string::npos ? "/" : request.substr(start + 1, end - start - 1);
    std::string response;
    {
        std::lock_guard lock(m_mutex);
        ++m_hits[path];
        m_lastRequest[path] = request.substr(0, request.find("\r\n\r\n"));
        auto it = m_pages.find(path);
        if (auto raw = m_raw.find(path); raw != m_raw.end()) {
            response = raw->second;
        } else if (it == m_pages.end()) {
            response = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else {
            response = "HTTP/1.0 200 OK\r\nContent-Type: " + it->second.first
                + "\r\nCache-Control: no-store\r\nContent-Length: " + std::to_string(it->second.second.size())
                + "\r\nConnection: close\r\n\r\n" + it->second.second;
        }
    }
    for (size_t sent = 0; sent < response.size();) {
        ssize_t n = write(c, response.data() + sent, response.size() - sent);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
}
