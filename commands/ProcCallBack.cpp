/*
 * Sorts channel records by type and passes the work on to the main thread. A data packet goes
 * through the one reused buffer into a record of its own, which is then moved into the queue. The
 * queue pointer is atomic because SetQueue and the callback may run on different threads.
 */
#include "commands/ProcCallBack.h"

#include "commands/BrowserManager.h"
#include "commands/MainQueue.h"
#include "platform/window/WinApi.h"
#include "shell/ProcessSettings.h"
#include "shell/Telemetry.h"

#include <glog/logging.h>

#include <utility>

CProcCallBack::CProcCallBack()
    : m_decompressed(new uint8_t[commands::kMaxRecordSize])
{
}

CProcCallBack::~CProcCallBack() = default;

CProcCallBack& CProcCallBack::GetInstance()
{
    static CProcCallBack instance;
    return instance;
}

void CProcCallBack::SetQueue(MainQueue* pQueue)
{
    m_pQueue.store(pQueue);
}

int CProcCallBack::OnRecv(int32_t nType, int32_t nLength, const uint8_t* pData, int32_t /*nFromPort*/,
    const char* /*pszFromIp*/, int32_t /*nUserArg*/, uint16_t /*wTag*/, uint16_t /*wReserved*/,
    int32_t /*nReserved*/)
{
    switch (nType) {
    case vanduProcClient::REC_DATA:
        QueueCommand(pData, nLength);
        break;
    case vanduProcClient::REC_CONNECTED:
        CBrowserManager::GetInstance().Send(commands::CMD_CLIENT_CONNECTED, 1, 0, nullptr, 0);
        TelemetryReport(TELEMETRY_EVENT_CONNECTED, 0, TELEMETRY_CODE, 0);
        break;
    case vanduProcClient::REC_QUIT:
        QueueQuit();
        // Also when the quit record did not fit: the message ends the loop.
        PostThreadMessageW(dwUiThreadId, WM_QUIT, 0, 0);
        break;
    default:
        break;
    }
    return 0;
}

void CProcCallBack::QueueCommand(const uint8_t* pData, int32_t nLength)
{
    // A zero or negative length becomes 0, since a negative one cast to size_t would turn into a
    // huge size.
    const std::optional<size_t> decompressedLength = m_decompressor.Decompress(pData,
        nLength > 0 ? static_cast<size_t>(nLength) : 0, m_decompressed.get(), commands::kMaxRecordSize);
    if (!decompressedLength) {
        LOG(INFO) << "uncompress failed.";
        return;
    }
    // Loaded once, so the null check and the push use the same pointer even if SetQueue changes it
    // in between.
    MainQueue* pQueue = m_pQueue.load();
    if (!pQueue)
        return;
    MainRecord record;
    record.kind = MAINREC_COMMAND;
    // The bytes are copied out because the next packet overwrites the buffer.
    record.data.assign(m_decompressed.get(), m_decompressed.get() + *decompressedLength);
    pQueue->Push(std::move(record));
}

void CProcCallBack::QueueQuit()
{
    if (MainQueue* pQueue = m_pQueue.load()) {
        MainRecord record;
        record.kind = MAINREC_QUIT;
        pQueue->Push(std::move(record));
    }
}
