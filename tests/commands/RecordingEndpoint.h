// A channel endpoint that keeps what it is asked to send instead of sending
// it, so the tests can read the events the web process produces. Thread-safe:
// events leave from any thread.
#pragma once

#include "channel/IVDPC.h"
#include "commands/CommandSet.h"

#include <zlib.h>

#include <cstring>
#include <mutex>
#include <vector>

struct SentEvent {
    commands::CmdHeader header;
    std::vector<uint8_t> payload;
};

class RecordingEndpoint final : public vanduProcClient::IVDPC {
public:
    int Init(int32_t, const char*, uint32_t, int32_t, vanduProcClient::IVDPCCallBack*, int16_t) override
    {
        return 1;
    }
    int SendData(const void* pData, int32_t nLength) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto* bytes = static_cast<const uint8_t*>(pData);
        m_packets.emplace_back(bytes, bytes + nLength);
        return nLength > m_nRefuseAbove ? -1 : nLength + 44;
    }
    void Release() override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_nReleases;
    }
    void SetUserData(const int32_t*) override { }
    void SetTimeouts(uint32_t, uint32_t) override { }
    void SetKeepOnLoss(int32_t) override { }

    // The channel refuses payloads above this many bytes, as the real one
    // refuses anything that does not fit a datagram.
    void RefuseAbove(int32_t nBytes) { m_nRefuseAbove = nBytes; }

    std::vector<std::vector<uint8_t>> Packets()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_packets;
    }
    // Every packet decompressed and split into header and payload.
    std::vector<SentEvent> Events()
    {
        std::vector<SentEvent> events;
        for (const auto& packet : Packets()) {
            std::vector<uint8_t> record(commands::kMaxRecordSize + commands::kHeaderSize);
            uLongf length = record.size();
            if (uncompress(record.data(), &length, packet.data(), packet.size()) != Z_OK || length < 12)
                continue;
            SentEvent event;
            std::memcpy(&event.header, record.data(), sizeof event.header);
            event.payload.assign(record.begin() + 12, record.begin() + static_cast<long>(length));
            events.push_back(std::move(event));
        }
        return events;
    }
    int Releases()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_nReleases;
    }

private:
    std::mutex m_lock;
    std::vector<std::vector<uint8_t>> m_packets;
    int m_nReleases = 0;
    int32_t m_nRefuseAbove = 10196;
};
