// Collects the log lines written while it exists.
#pragma once

#include <glog/logging.h>

#include <mutex>
#include <string>
#include <vector>

// Registers itself with glog while it exists and keeps the text of each message handed to send.
// The mutex is there because glog calls a sink on whichever thread logs. All copies the list under
// that lock, and With searches such a copy.
class LogLines final : public google::LogSink {
public:
    LogLines() { google::AddLogSink(this); }
    ~LogLines() override { google::RemoveLogSink(this); }

    void send(google::LogSeverity, const char*, const char*, int, const google::LogMessageTime&,
        const char* message, size_t length) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lines.emplace_back(message, length);
    }
    std::vector<std::string> All()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_lines;
    }
    // The lines that contain text.
    std::vector<std::string> With(const std::string& text)
    {
        std::vector<std::string> found;
        // All takes m_lock itself, and the mutex is not recursive, so With must not hold it here.
        for (const auto& line : All()) {
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};
