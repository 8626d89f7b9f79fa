/*
 * One thread waits on the listening socket and a stop pipe, and hands each accepted connection to
 * a detached thread that reads a request line, maps it to a file and replies. The set of open
 * connections, guarded by m_lock, takes the place of joining those threads: each removes its entry
 * as its last step, and Stop waits for the set to empty. That keeps the object alive for as long
 * as a thread uses it.
 */
#include "tools/mainclient/StaticFileServer.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mainclient {
namespace {

// Suffixes match by case, so "page.HTML" goes out as plain text, as does any unknown type.
std::string ContentType(const std::string& file)
{
    auto endsWith = [&](const char* suffix) { return file.ends_with(suffix); };
    if (endsWith(".html") || endsWith(".htm"))
        return "text/html; charset=utf-8";
    if (endsWith(".js"))
        return "text/javascript; charset=utf-8";
    if (endsWith(".css"))
        return "text/css; charset=utf-8";
    if (endsWith(".png"))
        return "image/png";
    if (endsWith(".svg"))
        return "image/svg+xml";
    return "text/plain; charset=utf-8";
}

void SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed peer
        // an error return instead of a SIGPIPE that would end the process.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

} // namespace

StaticFileServer::~StaticFileServer()
{
    Stop();
}

bool StaticFileServer::Start(const std::string& folder, std::string& error)
{
    m_folder = folder;
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left at 0 so that bind picks a free one, and getsockname writes the choice back
    // into address. The chain stops at the first failure, so errno belongs to that call and is
    // read before Stop closes anything.
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(m_listener, 16) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        error = std::string("cannot serve pages on 127.0.0.1: ") + std::strerror(errno);
        Stop();
        return false;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void StaticFileServer::Stop()
{
    // The accept thread must end first, so that no connection can join the set while it is being
    // emptied. The byte wakes its poll, which has no time-out.
    if (m_thread.joinable()) {
        [[maybe_unused]] ssize_t written = write(m_stopPipe[1], "x", 1);
        m_thread.join();
    }
    {
        // Connections still served end at once: their threads see the shutdown.
        std::unique_lock guard(m_lock);
        // Only a shutdown: the descriptor still belongs to its thread, which wakes from recv or
        // send and closes it. The wait below releases the lock so that the thread can do so.
        for (int connection : m_connections)
            shutdown(connection, SHUT_RDWR);
        m_connectionsChanged.wait(guard, [this] { return m_connections.empty(); });
    }
    // Resetting to -1 lets Stop run again, as it does when the destructor follows an explicit
    // call.
    for (int* fd : { &m_listener, &m_stopPipe[0], &m_stopPipe[1] }) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

void StaticFileServer::Serve()
{
    for (;;) {
        pollfd fds[2] = { { m_listener, POLLIN, 0 }, { m_stopPipe[0], POLLIN, 0 } };
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // Tested before the listener, so a stop wins over a connection that is waiting.
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            std::lock_guard guard(m_lock);
            if (static_cast<int>(m_connections.size()) >= kMaxConnections) {
                close(connection);
                continue;
            }
            // Entered before its thread starts, so Stop can't miss it and the thread finds its
            // entry to erase.
            m_connections.insert(connection);
            std::thread([this, connection] { Connection(connection); }).detach();
        }
    }
}

void StaticFileServer::Connection(int connection)
{
    timeval timeout { kTimeoutSeconds, 0 };
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    Answer(connection);
    // Close and erase share one lock: a closed number can be reused by the next accept, and a late
    // erase would then drop the new connection's entry. Notifying under the lock also keeps Stop
    // from returning in the middle of the call.
    std::lock_guard guard(m_lock);
    close(connection);
    m_connections.erase(connection);
    m_connectionsChanged.notify_all();
}

std::string StaticFileServer::FileForPath(const std::string& folder, const std::string& requestPath)
{
    // Cuts off query and fragment: "/a.html?x=1" becomes "/a.html".
    std::string path = requestPath.substr(0, requestPath.find_first_of("?#"));
    bool control = std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    // Refusing "/." covers both ".." steps and hidden files. Percent escapes are never decoded, so
    // a path with '%' is refused outright.
    if (path.empty() || path.front() != '/' || path.find("/.") != std::string::npos
        || path.find('\\') != std::string::npos || path.find('%') != std::string::npos || control)
        return {};
    if (path.back() == '/')
        path += "index.html";
    std::string file = folder + path;
    struct stat info { };
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    // Links may lead anywhere: the file they reach must lie inside the folder.
    char* realFolder = realpath(folder.c_str(), nullptr);
    char* realFile = realpath(file.c_str(), nullptr);
    // The added slash matters: with folder "/srv/demo", a file in "/srv/demo2" would otherwise
    // pass the prefix test. A failed realpath gives null and counts as outside.
    bool inside = realFolder && realFile && std::string(realFile).starts_with(std::string(realFolder) + "/");
    std::free(realFolder);
    std::free(realFile);
    return inside ? file : std::string();
}

void StaticFileServer::Answer(int connection) const
{
    // The request line is all we read; pages of the demo send small requests.
    std::string request;
    char buffer[4096];
    // Ends at the first line break or once 8192 bytes are held, which bounds what a client can
    // make us store.
    while (request.find("\r\n") == std::string::npos && request.size() < 8192) {
        ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, static_cast<size_t>(n));
    }
    std::istringstream line(request.substr(0, request.find("\r\n")));
    std::string method, path;
    line >> method >> path;
    // Methods other than GET yield an empty name and so get the same 404 as an unknown path.
    std::string file = method == "GET" ? FileForPath(m_folder, path) : std::string();
    std::ifstream in(file, std::ios::binary);
    if (file.empty() || !in) {
        SendAll(connection,
            "HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 10\r\nConnection: "
            "close\r\n\r\n"
            "not found\n");
        return;
    }
    // The file is read whole because its length goes out in the header before it.
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SendAll(connection,
        "HTTP/1.0 200 OK\r\nContent-Type: " + ContentType(file)
            + "\r\nContent-Length: " + std::to_string(body.size())
            + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
}

} // namespace mainclient
