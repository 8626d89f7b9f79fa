// Collects the log lines written while it exists, so tests can check that
// bad input left exactly the lines it should.
#pragma once

#include <glog/logging.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

class LogCapture final : public google::LogSink {
public:
    LogCapture() { google::AddLogSink(this); }
    ~LogCapture() override { google::RemoveLogSink(this); }

    void send(google::LogSeverity, const char*, const char* base_filename, int, const struct ::tm*,
        const char* message, size_t message_len) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lines.push_back(std::string(base_filename) + ": " + std::string(message, message_len));
    }

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_lines;
    }
    // The lines that contain text.
    std::vector<std::string> LinesWith(const std::string& text)
    {
        std::vector<std::string> found;
        for (const auto& line : Lines()) {
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};
