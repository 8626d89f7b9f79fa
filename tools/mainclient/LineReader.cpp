/*
 * Buffers raw bytes from a descriptor and hands them out line by line: Fill appends at most one
 * chunk per call, and TakeLine cuts from the front until it returns nullopt.
 */
#include "tools/mainclient/LineReader.h"

#include <cerrno>
#include <unistd.h>

namespace mainclient {

std::optional<std::string> LineReader::TakeLine()
{
    size_t newline = m_buffer.find('\n');
    if (newline == std::string::npos) {
        if (!m_end || m_buffer.empty())
            return std::nullopt;
        newline = m_buffer.size();
    }
    std::string line = m_buffer.substr(0, newline);
    // For an unended last line the count passes the buffer's size; erase clips it and leaves the
    // buffer empty.
    m_buffer.erase(0, newline + 1);
    return line;
}

void LineReader::Fill()
{
    char chunk[4096];
    ssize_t got;
    do {
        got = read(m_fd, chunk, sizeof chunk);
    } while (got < 0 && errno == EINTR);
    if (got > 0)
        m_buffer.append(chunk, static_cast<size_t>(got));
    else if (got == 0 || errno != EAGAIN)
        m_end = true;
}

} // namespace mainclient
