// The receive callback of the channel to the main client. It runs on the
// channel's callback thread and turns each channel record into work for the
// main thread: data packets are decompressed into command records and queued,
// the connect answer is acknowledged at once with the connected event, and a
// quit request or the loss of the main client ends the main loop.
#pragma once

#include "channel/IVDPC.h"
#include "commands/CommandSet.h"
#include "commands/RecordDecompressor.h"

#include <atomic>
#include <cstdint>
#include <memory>

class MainQueue;

class CProcCallBack final : public vanduProcClient::IVDPCCallBack {
public:
    CProcCallBack();
    ~CProcCallBack();
    CProcCallBack(const CProcCallBack&) = delete;
    CProcCallBack& operator=(const CProcCallBack&) = delete;

    // The process-wide instance that start-up hands to the endpoint.
    static CProcCallBack& GetInstance();

    // The queue records go to; null drops them. Set before the channel opens
    // and cleared only after it was released.
    void SetQueue(MainQueue* pQueue);

    int OnRecv(int32_t nType, int32_t nLength, const uint8_t* pData, int32_t nFromPort, const char* pszFromIp,
        int32_t nUserArg, uint16_t wTag, uint16_t wReserved, int32_t nReserved) override;

private:
    void QueueCommand(const uint8_t* pData, int32_t nLength);
    void QueueQuit();

    std::atomic<MainQueue*> m_pQueue { nullptr };
    // One decompression buffer for the life of the callback; only the
    // callback thread touches it.
    std::unique_ptr<uint8_t[]> m_decompressed;
    CRecordDecompressor m_decompressor;
};
