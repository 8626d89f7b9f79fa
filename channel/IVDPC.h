// The channel endpoint as its user sees it: IVDPC opens the loopback channel
// to the main client, sends data packets and closes it again; IVDPCCallBack is
// implemented by the user and receives, on a thread of the library, every
// record the channel produces. The order of the virtual operations is part of
// the contract with code built elsewhere and must not change.
#pragma once

#include <cstdint>

namespace vanduProcClient {

// Record types handed to IVDPCCallBack::OnRecv.
inline constexpr int32_t REC_DATA = 1;
inline constexpr int32_t REC_CONNECTED = 3;
inline constexpr int32_t REC_QUIT = 4;

class IVDPCCallBack {
public:
    // One record, in the order the records were produced. pData and pszFromIp
    // are valid only during the call; the result is not used.
    virtual int OnRecv(int32_t nType, int32_t nLength, const uint8_t* pData, int32_t nFromPort,
        const char* pszFromIp, int32_t nUserArg, uint16_t wTag, uint16_t wReserved, int32_t nReserved)
        = 0;

protected:
    ~IVDPCCallBack() = default;
};

class IVDPC {
public:
    // Opens the endpoint (1), or reports that it cannot (0). nPeerPort 0 makes
    // the endpoint search the main client's port range.
    virtual int Init(int32_t nPeerPort, const char* pszPeerIp, uint32_t dwSelfId, int32_t nUserArg,
        IVDPCCallBack* pCallBack, int16_t wTag)
        = 0;
    // Sends one data packet; the bytes sent (payload + 44) or -1.
    virtual int SendData(const void* pData, int32_t nLength) = 0;
    virtual void Release() = 0;
    // Four words copied into every later packet.
    virtual void SetUserData(const int32_t* pWords) = 0;
    virtual void SetTimeouts(uint32_t dwConnectTimeoutMs, uint32_t dwLossMs) = 0;
    virtual void SetKeepOnLoss(int32_t bKeep) = 0;

protected:
    ~IVDPC() = default;
};

} // namespace vanduProcClient

// The process-wide endpoint, created on the first call. Exported under this
// plain name from the library and from the web process's executable.
extern "C" vanduProcClient::IVDPC* getInstance();
