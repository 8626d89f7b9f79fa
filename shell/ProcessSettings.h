// ProcessSettings: the process-wide values taken from the command line, plus
// the start tick and the main thread's id. Written once on the main thread
// during start-up, before any other thread of the program exists, and read
// without locks afterwards.
#pragma once

#include <cstdint>
#include <string>

struct ProcessSettings {
    uint32_t dwMainProcessId = 0; // "-proc="
    uint32_t dwMainThreadId = 0; // "-thr="
    uint16_t wChannelPort = 0; // "-port="; 0: none given, the channel searches
    std::u16string strPath; // "-path=", lower-cased; read by nothing
    uint32_t dwServerTime = 0; // "-time=", seconds at launch
    uint8_t bInternalStaff = 0; // "-NeiBuRenYuan"
    uint8_t bIntranet = 0; // "-NeiWangDiZhi"
};

ProcessSettings& GetProcessSettings();

// Tick count (ms) taken as the very first step of start-up.
extern uint32_t dwStartTick;
// Id of the main thread, recorded after the engine start-up.
extern uint32_t dwUiThreadId;
