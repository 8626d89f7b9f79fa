/*
 * Makes a key and a self-signed certificate in a temporary folder, then runs openssl as a child
 * process on a loopback port. The constructor returns once that port takes a connection, or with a
 * text in m_problem, which is what Started looks at. The destructor works after either outcome.
 */
#include "UntrustedHttpsServer.h"

#include "tests/engine/FreeLoopbackPort.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

bool Accepts(int port)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(s);
    return ok;
}

} // namespace

UntrustedHttpsServer::UntrustedHttpsServer()
{
    // The process id keeps test processes that run at the same time out of each other's folder.
    m_folder = (std::filesystem::temp_directory_path() / ("untrusted-https-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(m_folder);
    const std::string key = m_folder + "/key.pem";
    const std::string cert = m_folder + "/cert.pem";
    const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "
                             "/CN=127.0.0.1 -days 1 -keyout '"
        + key + "' -out '" + cert + "' >/dev/null 2>&1";
    // Returning here leaves m_pid at 0, so the destructor has no child to end and just removes the
    // folder.
    if (std::system(make.c_str()) != 0) {
        m_problem = "openssl could not make a certificate";
        return;
    }
    m_port = FreeLoopbackPort();
    const std::string accept = "127.0.0.1:" + std::to_string(m_port);
    m_pid = fork();
    if (m_pid == 0) {
        execlp("openssl", "openssl", "s_server", "-quiet", "-www", "-accept", accept.c_str(), "-cert",
            cert.c_str(), "-key", key.c_str(), static_cast<char*>(nullptr));
        // Reached only when execlp fails; _exit leaves without running the exit handlers copied
        // from the test process.
        _exit(127);
    }
    // Up to 250 tries with 20 ms between them, 5000 ms of sleep in all.
    for (int waited = 0; waited < 5000; waited += 20) {
        if (Accepts(m_port))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_problem = "openssl s_server does not accept connections on " + accept;
}

UntrustedHttpsServer::~UntrustedHttpsServer()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // Collects the ended child, which would otherwise stay as a zombie.
        waitpid(m_pid, nullptr, 0);
    }
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string UntrustedHttpsServer::Url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}
