// An https server on 127.0.0.1 whose certificate nobody trusts (made for
// the test, signed by itself): `openssl s_server -www` in a child process,
// which answers every request with a status page.
#pragma once

#include <string>
#include <sys/types.h>

class UntrustedHttpsServer {
public:
    UntrustedHttpsServer();
    ~UntrustedHttpsServer(); // ends the server and removes its files
    UntrustedHttpsServer(const UntrustedHttpsServer&) = delete;
    UntrustedHttpsServer& operator=(const UntrustedHttpsServer&) = delete;

    // Whether it accepts connections; the reason when it does not.
    bool Started() const { return m_problem.empty(); }
    const std::string& Problem() const { return m_problem; }
    std::string Url(const std::string& path) const;

private:
    std::string m_folder;
    int m_port = 0;
    pid_t m_pid = 0;
    std::string m_problem;
};
