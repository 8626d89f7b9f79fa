// A stand-in browser for engine tests that will not end when asked: it
// answers every DevTools message on the pipe (fd 3 in, fd 4 out) with an
// empty result, keeps a child process of its group alive like a renderer,
// and ignores Browser.close, SIGTERM and the closing of its command pipe.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void Answer(const std::string& message)
{
    size_t at = message.find("\"id\":");
    if (at == std::string::npos)
        return;
    std::string reply = "{\"id\":" + std::to_string(std::atoi(message.c_str() + at + 5)) + ",\"result\":{}}";
    reply.push_back('\0');
    if (write(4, reply.data(), reply.size()) < 0)
        _exit(1);
}

} // namespace

int main()
{
    signal(SIGTERM, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    if (fork() == 0) {
        for (;;)
            pause();
    }
    std::string message;
    char buffer[4096];
    ssize_t n;
    while ((n = read(3, buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\0') {
                message.push_back(buffer[i]);
                continue;
            }
            Answer(message);
            message.clear();
        }
    }
    for (;;)
        pause();
}
