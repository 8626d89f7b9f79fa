// Collects the log lines (their message text) written while it exists, so
// tests can check that a path left exactly the lines it should. Safe to log
// into from any thread.
#pragma once

#include <glog/logging.h>

#include <mutex>
#include <string>
#include <vector>

class LogCapture final : public google::LogSink {
public:
    LogCapture();
    ~LogCapture() override;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void send(google::LogSeverity, const char*, const char*, int, const google::LogMessageTime&,
        const char* message, size_t length) override;

    std::vector<std::string> Lines();
    // The lines that contain text.
    std::vector<std::string> LinesWith(const std::string& text);

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};
