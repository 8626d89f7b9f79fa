/*
 * Collects glog messages for as long as the object lives, by registering itself as a sink. One
 * mutex guards the list, since messages may arrive from other threads while a test reads.
 */
#include "tests/support/LogCapture.h"

LogCapture::LogCapture()
{
    google::AddLogSink(this);
}

LogCapture::~LogCapture()
{
    google::RemoveLogSink(this);
}

void LogCapture::send(google::LogSeverity, const char*, const char*, int, const google::LogMessageTime&,
    const char* message, size_t length)
{
    // The text comes with a length and no promised terminator, so exactly that many characters are
    // copied.
    std::lock_guard<std::mutex> hold(m_lock);
    m_lines.emplace_back(message, length);
}

std::vector<std::string> LogCapture::Lines()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_lines;
}

std::vector<std::string> LogCapture::LinesWith(const std::string& text)
{
    std::vector<std::string> found;
    // Searches a copy, so logging threads are not held up meanwhile.
    for (const auto& line : Lines()) {
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    }
    return found;
}
