// Splits what arrives on a file descriptor (a session file, a pipe or a
// terminal) into lines without blocking, so the stand-in can keep showing
// events while it waits for the next command.
#pragma once

#include <optional>
#include <string>

namespace mainclient {

class LineReader {
public:
    explicit LineReader(int fd)
        : m_fd(fd)
    {
    }

    int Fd() const { return m_fd; }
    bool AtEnd() const { return m_end && m_buffer.empty(); }

    // The next whole line (without its line feed), if one is buffered; at
    // the end of the input, the last line even without a line feed.
    std::optional<std::string> TakeLine();

    // Reads what is available; call when the descriptor is readable.
    void Fill();

private:
    int m_fd;
    bool m_end = false;
    std::string m_buffer;
};

} // namespace mainclient
