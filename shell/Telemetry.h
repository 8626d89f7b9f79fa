// Telemetry: small fire-and-forget UDP reports of moments of the process's
// life to the statistics server (port 1270). The host is ZUMBRA_STATISTICS_HOST,
// by default stats.zumbra.example, resolved once at the first report. A report
// never blocks or fails its caller: the socket is non-blocking and nothing is
// retried, answered or logged.
#pragma once

#include <cstdint>
#include <string>

constexpr uint16_t TELEMETRY_PORT = 1270;

// The events this program reports, in the order of a run, and the code all
// of its reports carry.
constexpr int32_t TELEMETRY_EVENT_START = 90; // the process started
constexpr int32_t TELEMETRY_EVENT_CONNECTED = 91; // the channel to the main client is up
constexpr int32_t TELEMETRY_EVENT_BROWSER_CREATE = 92; // a window asks the engine for its browser
constexpr int32_t TELEMETRY_EVENT_LOAD_END = 93; // a page finished loading
constexpr int32_t TELEMETRY_EVENT_LOAD_TIME = 94; // with the milliseconds since its window was made
constexpr int32_t TELEMETRY_CODE = 277;

// Start-up step 2 and shutdown: reports are sent only between the two.
void InitTelemetryLock();
void DeleteTelemetry();

// One 50-byte event report: body 20, event, value, code, extra (int32 LE each).
void TelemetryReport(int32_t nEvent, int32_t nValue, int32_t nCode, int32_t nExtra);
// One datagram of kind 6 with the sub-kind and a body of at most 994 bytes.
void SendTelemetry(int nSubKind, const void* pBody, int nLength);

// The statistics host in use.
std::string StatisticsHost();
