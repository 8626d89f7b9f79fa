// The demo pages' server answers files of its folder only, over real
// loopback HTTP.
#include "tools/mainclient/StaticFileServer.h"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace mainclient;
namespace fs = std::filesystem;

namespace {

// The server is checked at two levels: FileForPath is called directly to see which file a path
// leads to, and a started server is asked over plain sockets. The fixture gives each test a fresh
// folder with a page, a script in a subfolder and a file in a hidden folder. Get performs one
// whole request, while Connect only opens a connection, for tests that send nothing, don't read or
// need unusual bytes. Tests take the port from Port() after Start succeeds, and call Stop or let
// the server go out of scope.
class a_page_server : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::path(testing::TempDir()) / ("pages-" + std::to_string(getpid()));
        fs::create_directories(m_root / "sub");
        fs::create_directories(m_root / ".hidden");
        std::ofstream(m_root / "index.html") << "<p>index</p>";
        std::ofstream(m_root / "sub" / "page.js") << "go();";
        // The file really exists, so a refusal comes from the hidden folder's name and not from a
        // missing file.
        std::ofstream(m_root / ".hidden" / "key") << "secret";
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Sends one request and reads until the peer closes, so it relies on the server closing the
    // connection after each answer. If it cannot connect it returns the text "no connection",
    // which a test can compare with.
    static std::string Get(uint16_t port, const std::string& path)
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return "no connection";
        }
        std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        send(fd, request.data(), request.size(), 0);
        std::string answer;
        char buffer[4096];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<size_t>(n));
        close(fd);
        return answer;
    }

    fs::path m_root;
};

TEST_F(a_page_server, maps_only_plain_paths_inside_its_folder_to_files)
{
    std::string root = m_root.string();
    EXPECT_EQ(StaticFileServer::FileForPath(root, "/"), root + "/index.html");
    // The query and the fragment are cut off before the file is looked up.
    EXPECT_EQ(StaticFileServer::FileForPath(root, "/sub/page.js?v=2#top"), root + "/sub/page.js");
    // "/sub/../index.html" would end up inside the folder and is refused all the same: any ".." is
    // enough. Escaped dots, a path without a leading slash, a backslash and a folder without a
    // file name are refused too. An empty result means refused.
    for (const char* refused : { "/../etc/passwd", "/sub/../index.html", "/.hidden/key", "/%2e%2e/x",
             "sub/page.js", "/sub", "/missing.html", "/sub\\page.js" })
        EXPECT_EQ(StaticFileServer::FileForPath(root, refused), "") << refused;
}

TEST_F(a_page_server, answers_a_file_with_its_type_and_anything_else_with_404)
{
    StaticFileServer server;
    std::string error;
    ASSERT_TRUE(server.Start(m_root.string(), error)) << error;
    EXPECT_EQ(server.Origin(), "http://127.0.0.1:" + std::to_string(server.Port()));

    std::string page = Get(server.Port(), "/sub/page.js");
    EXPECT_TRUE(page.starts_with("HTTP/1.0 200 OK\r\n")) << page;
    EXPECT_NE(page.find("Content-Type: text/javascript"), std::string::npos);
    // The blank line ends the headers, so this checks that the body is exactly the file's content
    // with nothing after it.
    EXPECT_TRUE(page.ends_with("\r\n\r\ngo();")) << page;

    // A refused path gets the same 404 as a missing file.
    EXPECT_TRUE(Get(server.Port(), "/.hidden/key").starts_with("HTTP/1.0 404 Not Found\r\n"));
    server.Stop();
    // After Stop the port no longer accepts connections, which Get reports with its own text.
    EXPECT_EQ(Get(server.Port(), "/"), "no connection");
}

} // namespace

namespace {

// Returns an open socket that the caller must close, or -1. Nothing is sent yet.
int Connect(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True while the server has neither answered nor closed the connection.
bool StillWaiting(int fd)
{
    // A timeout of 0 only looks and does not wait. An answer and a closed connection both make the
    // socket readable, so a result of 0 rules out both.
    pollfd entry { fd, POLLIN, 0 };
    return poll(&entry, 1, 0) == 0;
}

} // namespace

// Regression: one connection that sent nothing held every other request
// back until the server gave up on it; a client that did not read its
// answer blocked the server for good.
TEST_F(a_page_server, answers_others_while_a_client_is_idle_or_does_not_read)
{
    // 16 << 20 is 16777216 bytes, far more than socket buffers usually hold, so the server cannot
    // finish sending while the client reads nothing.
    std::ofstream(m_root / "big.html") << std::string(16 << 20, 'x');
    StaticFileServer server;
    std::string error;
    ASSERT_TRUE(server.Start(m_root.string(), error)) << error;

    // This connection sends nothing at all; the next one asks for the big page and never reads the
    // answer.
    int idle = Connect(server.Port());
    int slow = Connect(server.Port());
    ASSERT_GE(idle, 0);
    ASSERT_GE(slow, 0);
    const std::string request = "GET /big.html HTTP/1.1\r\n\r\n";
    ASSERT_EQ(send(slow, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));

    // Each Get blocks until its answer is complete, so a server held up by either of the other two
    // clients would hang here.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Get(server.Port(), "/").ends_with("<p>index</p>"));
    // Without this check the test would also pass if the server simply dropped idle clients to
    // serve the others.
    EXPECT_TRUE(StillWaiting(idle)) << "the idle client was dropped before the others were served";
    close(idle);
    close(slow);
    server.Stop();
}

TEST_F(a_page_server, refuses_links_that_lead_out_of_its_folder_and_paths_with_control_bytes)
{
    // A sibling of the served folder with a real file in it, so the links below have a target that
    // exists and only its place can be the reason for a refusal.
    const fs::path outside = fs::path(testing::TempDir()) / ("outside-" + std::to_string(getpid()));
    fs::create_directories(outside);
    std::ofstream(outside / "secret.html") << "secret";
    // One link points at a file and the next at a folder: a link in the middle of a path has to be
    // resolved as well as one at its end.
    fs::create_symlink(outside / "secret.html", m_root / "leak.html");
    fs::create_directory_symlink(outside, m_root / "elsewhere");
    fs::create_symlink(m_root / "index.html", m_root / "alias.html");
    const std::string root = m_root.string();
    const struct {
        // A std::string because one path contains a NUL byte. The length 16 is 11 for
        // "/index.html", 1 for the NUL and 4 for ".png"; without it the literal would end at the
        // NUL and name a valid page.
        std::string path;
        std::string file; // "" when refused
    } cases[] = {
        { "/leak.html", "" },
        { "/elsewhere/secret.html", "" },
        { "/alias.html", root + "/alias.html" }, // a link that stays inside is fine
        { std::string("/index.html\0.png", 16), "" },
        { "/index.html\r\nX: y", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(StaticFileServer::FileForPath(root, c.path), c.file) << c.path;

    StaticFileServer server;
    std::string error;
    ASSERT_TRUE(server.Start(root, error)) << error;
    int fd = Connect(server.Port());
    // The same check over the wire. The explicit 32 counts the NUL inside the path; a server that
    // treated the path as a C string would see "/index.html" and answer 200.
    const std::string request("GET /index.html\0.js HTTP/1.0\r\n\r\n", 32);
    send(fd, request.data(), request.size(), 0);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, static_cast<size_t>(n));
    close(fd);
    EXPECT_TRUE(answer.starts_with("HTTP/1.0 404 Not Found\r\n")) << answer;
    // This folder lies beside m_root, so TearDown does not remove it.
    fs::remove_all(outside);
}
