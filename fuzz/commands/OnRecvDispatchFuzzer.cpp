// Arbitrary bytes from the main client, through the receive callback and the
// main queue into the browser manager's dispatch. The first byte picks the
// road: the bytes as the packet itself (mostly undecodable), or the bytes
// compressed, so that they reach the dispatch table as a command record.
#include "channel/IVDPC.h"
#include "commands/BrowserManager.h"
#include "commands/MainQueue.h"
#include "commands/ProcCallBack.h"
#include "platform/window/WinApi.h"

#include <glog/logging.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> Compressed(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out(compressBound(size));
    uLongf length = out.size();
    compress2(out.data(), &length, data, size, Z_DEFAULT_COMPRESSION);
    out.resize(length);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MainQueue* pQueue = [] {
        FLAGS_minloglevel = google::GLOG_ERROR; // the receive line of every record
        // Create commands must never reach a real display: without one every
        // window creation fails, which is the path worth running here.
        unsetenv("DISPLAY");
        auto* queue = new MainQueue;
        CProcCallBack::GetInstance().SetQueue(queue);
        return queue;
    }();
    if (size == 0)
        return 0;
    const bool bAsRecord = data[0] & 1;
    const std::vector<uint8_t> packet
        = bAsRecord ? Compressed(data + 1, size - 1) : std::vector<uint8_t>(data + 1, data + size);
    CProcCallBack::GetInstance().OnRecv(vanduProcClient::REC_DATA, static_cast<int32_t>(packet.size()),
        packet.data(), 0, "127.0.0.1", 0, 0, 0, 0);

    MainRecord record;
    while (pQueue->Pop(record)) {
        if (record.kind == MAINREC_COMMAND)
            CBrowserManager::GetInstance().Dispatch(record.data.data(), record.size());
    }
    // The finish command posts a quit message to this thread each time.
    MSG msg;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) { }
    return 0;
}
