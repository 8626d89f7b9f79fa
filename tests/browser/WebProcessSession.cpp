/*
 * Runs the web process as a child whose main client is the test itself, and exchanges
 * zlib-compressed records with it over a channel. Start opens the channel, forks the program and
 * waits until it reports in; then Send writes commands, while the waiting methods pull packets
 * through Collect into one growing event list. Finish asks the child to exit, and the destructor
 * kills it if it was not reaped by then. The page server next to it accepts connections on a
 * thread of its own and holds each answer until the test releases it.
 */
#include "tests/browser/WebProcessSession.h"

#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>

using namespace std::chrono_literals;

namespace {

std::vector<uint8_t> Compress(const std::vector<uint8_t>& bytes)
{
    // compressBound gives the worst-case size, so the output always fits. length goes in as the
    // room available and comes back as the bytes written, to which the vector is then cut.
    std::vector<uint8_t> out(compressBound(bytes.size()));
    uLongf length = out.size();
    compress2(out.data(), &length, bytes.data(), bytes.size(), Z_DEFAULT_COMPRESSION);
    out.resize(length);
    return out;
}

} // namespace

WebProcessSession::WebProcessSession()
{
    // The process id keeps test programs running side by side apart, the random number several
    // sessions within one program.
    m_workDir = std::filesystem::temp_directory_path()
        / ("zumbra-browser-" + std::to_string(getpid()) + "-" + std::to_string(std::rand()));
    std::filesystem::create_directories(m_workDir);
}

WebProcessSession::~WebProcessSession()
{
    // m_pid is 0 before Start and after a successful Finish. The test for a positive value also
    // keeps the -1 of a failed fork away from kill, where it would address every process this user
    // may signal.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        // Waiting reaps the child, so it can no longer write into the folder removed next.
        waitpid(m_pid, nullptr, 0);
    }
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_workDir, ignored);
}

bool WebProcessSession::Start(uint32_t dwServerTime)
{
    if (!m_channel.Open(MainClientChannel::kSystemChosenPort))
        return false;
    // These strings are built before the fork because getpid and SYS_gettid must name the test's
    // process and thread, not the child's. ZUMBRA_BIN_DIR has to be set, as a std::string cannot
    // be made from null.
    const std::string program = std::string(std::getenv("ZUMBRA_BIN_DIR")) + "/zumbrahomepage";
    const std::string proc = "-proc=" + std::to_string(getpid());
    const std::string thr = "-thr=" + std::to_string(syscall(SYS_gettid));
    const std::string port = "-port=" + std::to_string(m_channel.Port());
    const std::string time = "-time=" + std::to_string(dwServerTime);
    m_pid = fork();
    if (m_pid == 0) {
        // Set in the child only, so the test's own environment stays as it was.
        setenv("ZUMBRA_DATA_ROOT", m_workDir.c_str(), 1);
        if (chdir(m_workDir.c_str()) == 0)
            execl(program.c_str(), program.c_str(), proc.c_str(), thr.c_str(), port.c_str(), time.c_str(),
                static_cast<char*>(nullptr));
        // Reached only when chdir or execl failed. _exit leaves without running the exit handlers
        // copied from the test; the parent notices through the timeout below.
        _exit(127);
    }
    m_channel.SetPeerProcessId(m_pid);
    if (!WaitForCode(commands::CMD_CLIENT_CONNECTED, 20s))
        return false;
    Send(commands::CMD_SRV_ENABLE_EVENTS, 0);
    return true;
}

void WebProcessSession::Send(uint16_t code, uint32_t objId, const void* payload, size_t size)
{
    std::vector<uint8_t> record(commands::kHeaderSize + size);
    // The size field counts header and payload together, before compression.
    const commands::CmdHeader header { static_cast<uint32_t>(record.size()), code, 0, objId };
    std::memcpy(record.data(), &header, sizeof header);
    if (size)
        std::memcpy(record.data() + commands::kHeaderSize, payload, size);
    m_channel.SendData(Compress(record));
}

void WebProcessSession::Collect(std::chrono::milliseconds timeout)
{
    std::optional<MainClientChannel::Packet> packet = m_channel.WaitForData(timeout);
    if (!packet)
        return;
    // A record that unpacks to more than this buffer makes uncompress fail, and the packet is
    // dropped like one shorter than a header. A record of 20 bytes gives a payload of 8.
    std::vector<uint8_t> record(commands::kMaxRecordSize + commands::kHeaderSize);
    uLongf length = record.size();
    if (uncompress(record.data(), &length, packet->payload.data(), packet->payload.size()) != Z_OK
        || length < 12)
        return;
    WebEvent event;
    std::memcpy(&event.header, record.data(), sizeof event.header);
    event.payload.assign(record.begin() + 12, record.begin() + static_cast<long>(length));
    m_events.push_back(std::move(event));
}

std::optional<WebEvent> WebProcessSession::WaitFor(
    const std::function<bool(const WebEvent&)>& match, std::chrono::milliseconds timeout)
{
    // The deadline is fixed once, so a stream of events that do not match cannot prolong the wait.
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The search starts behind the last match. With events A, B, C, a wait for C moves the start
    // to 3 and a later wait for A no longer finds the first one. A timeout leaves the start alone,
    // so the events passed over can still match another wait.
    size_t next = m_nextUnmatched;
    for (;;) {
        for (; next < m_events.size(); ++next) {
            if (match(m_events[next])) {
                m_nextUnmatched = next + 1;
                return m_events[next];
            }
        }
        const auto now = std::chrono::steady_clock::now();
        // Checked after the scan, so even a timeout of zero finds an event that was already
        // collected.
        if (now >= end)
            return std::nullopt;
        Collect(std::chrono::duration_cast<std::chrono::milliseconds>(end - now));
    }
}

std::optional<WebEvent> WebProcessSession::WaitForCode(uint16_t code, std::chrono::milliseconds timeout)
{
    return WaitFor([code](const WebEvent& event) { return event.header.wCmd == code; }, timeout);
}

// Drains without blocking until a round adds nothing. m_nextUnmatched is not moved, so later waits
// still see these events.
std::vector<WebEvent> WebProcessSession::Events()
{
    for (;;) {
        const size_t before = m_events.size();
        Collect(0ms);
        if (m_events.size() == before)
            break;
    }
    return m_events;
}

bool WebProcessSession::Finish()
{
    Send(commands::CMD_SRV_CLIENT_FINISH, 0);
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            // The child is reaped here, so its id may be reused; clearing it keeps the destructor
            // from killing a stranger. After a timeout the id stays and the destructor does the
            // killing.
            m_pid = 0;
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::vector<std::string> WebProcessSession::LogLinesWith(const std::string& text) const
{
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_workDir)) {
        // The match on the folder name is case-sensitive and looks at the whole path.
        if (!entry.is_regular_file() || entry.is_symlink()
            || entry.path().string().find("/Log/") == std::string::npos)
            continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            if (line.find(text) != std::string::npos)
                lines.push_back(line);
        }
    }
    return lines;
}

HeldPageServer::HeldPageServer(std::string html)
    : m_html(std::move(html))
{
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    // sin_port stays 0, which lets the system choose a free port; getsockname reads the choice
    // back for Url.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Listening begins before the thread does, so a client that connects at once is queued rather
    // than refused.
    listen(m_listen, 8);
    m_thread = std::thread([this] { Serve(); });
}

HeldPageServer::~HeldPageServer()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Set under the lock so that Serve cannot miss it between testing its condition and going
        // to sleep.
        m_bStopping = true;
    }
    m_released.notify_all();
    // Wakes a blocked accept, whose error ends Serve. The descriptor is closed only after the
    // join, while nobody else can be using it.
    shutdown(m_listen, SHUT_RDWR);
    m_thread.join();
    close(m_listen);
}

std::string HeldPageServer::Url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/page.html";
}

void HeldPageServer::Release()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_bReleased = true;
    }
    m_released.notify_all();
}

void HeldPageServer::Serve()
{
    for (;;) {
        const int connection = accept(m_listen, nullptr, nullptr);
        if (connection < 0)
            return;
        char request[4096];
        const ssize_t got = recv(connection, request, sizeof request, 0);
        // Only the start of the request is compared, so "/page.html?x=1" gets the page too.
        const bool bPage
            = got > 0 && std::string(request, static_cast<size_t>(got)).find("GET /page.html") == 0;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            // Other paths are held as well. m_bReleased is not reset, so requests after the
            // release are answered at once.
            m_released.wait(hold, [this] { return m_bReleased || m_bStopping; });
        }
        const std::string body = bPage ? m_html : std::string();
        const std::string answer = std::string(bPage ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
            + "Content-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size())
            + "\r\nConnection: close\r\n\r\n" + body;
        // MSG_NOSIGNAL turns a client that has already hung up into an error return instead of a
        // SIGPIPE that would end the test program.
        send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        close(connection);
    }
}

std::string DataUrl(const std::string& html)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "data:text/html;charset=utf-8,";
    // The unsigned type keeps isalnum defined and the shift within 0 to 15 for bytes above 127.
    // '<' is 0x3C and becomes "%3C"; a two-byte UTF-8 letter becomes two such groups.
    for (unsigned char c : html) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}
