// CTelemetryChannel: the process-wide state behind the telemetry reports: the
// lock that serialises sends, the socket (opened at the first report, never
// retried) and the statistics address resolved then.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <mutex>

class CTelemetryChannel {
public:
    static constexpr size_t MAX_BODY = 994;

    static CTelemetryChannel& GetInstance();

    void Enable();
    // Closes the socket; later reports do nothing.
    void Disable();
    void Send(int nSubKind, const void* pBody, int nLength);

private:
    CTelemetryChannel() = default;
    void Open();

    std::mutex m_lock;
    bool m_bEnabled = false;
    bool m_bOpened = false;
    int m_socket = -1;
    bool m_bHasAddress = false;
    sockaddr_in m_address {};
};
