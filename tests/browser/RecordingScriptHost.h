// A page-script host that records what the functions ask of the window.
#pragma once

#include "browser/PageScriptHost.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The record is stored as a copy of the bytes, since the pointer handed to SendPageEvent need not
// outlive the call.
struct SentEvent {
    uint16_t code;
    std::vector<uint8_t> record;
};

class RecordingScriptHost : public IPageScriptHost {
public:
    void SendPageEvent(uint16_t code, const void* record, int32_t size) override
    {
        // size must not be negative, as the cast would turn it into a huge count. With size 0 the
        // copy is skipped, so record may be null.
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        if (size > 0)
            std::memcpy(bytes.data(), record, bytes.size());
        events.push_back({ code, bytes });
    }
    HWND GetHostParentWnd() override { return hParent; }
    void CallPageScript(const std::string& script) override { scripts.push_back(script); }

    HWND hParent = 0;
    std::vector<SentEvent> events;
    std::vector<std::string> scripts;
};
