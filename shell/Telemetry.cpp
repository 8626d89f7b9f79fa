/*
 * Forwards to the one CTelemetryChannel, adding only the layout of an event report and the choice
 * of host.
 */
#include "shell/Telemetry.h"

#include "shell/TelemetryChannel.h"

#include <cstdlib>

void InitTelemetryLock()
{
    CTelemetryChannel::GetInstance().Enable();
}

void DeleteTelemetry()
{
    CTelemetryChannel::GetInstance().Disable();
}

void TelemetryReport(int32_t nEvent, int32_t nValue, int32_t nCode, int32_t nExtra)
{
    // The leading 20 equals the body's size in bytes, five values of four.
    const int32_t values[5] = { 20, nEvent, nValue, nCode, nExtra };
    unsigned char body[20];
    for (int i = 0; i < 5; ++i) {
        const auto nBits = static_cast<uint32_t>(values[i]);
        // Low byte first whatever the machine's byte order: 277 (0x115) becomes 15 01 00 00 in
        // hex.
        for (int nByte = 0; nByte < 4; ++nByte)
            body[i * 4 + nByte] = static_cast<unsigned char>(nBits >> (8 * nByte));
    }
    SendTelemetry(100, body, sizeof(body));
}

void SendTelemetry(int nSubKind, const void* pBody, int nLength)
{
    CTelemetryChannel::GetInstance().Send(nSubKind, pBody, nLength);
}

std::string StatisticsHost()
{
    // Read from the environment once; an empty variable counts as unset.
    static const std::string strHost = [] {
        const char* value = std::getenv("ZUMBRA_STATISTICS_HOST");
        return std::string(value && *value ? value : "stats.zumbra.example");
    }();
    return strHost;
}
