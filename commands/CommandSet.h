// The application protocol between the main client and the web process:
// one record per command or event, a 12-byte CmdHeader and a fixed payload,
// packed and little-endian, compressed whole into one channel data packet.
// This header is the one place that gives the records byte by byte; it is
// shared by the web process, the main-client stand-in and the tests, and
// depends on nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

namespace commands {

// Window handles travel as 32-bit values.
using WireHandle = uint32_t;

// Incoming records decompress to at most this many bytes, and an outgoing
// event payload is at most this large.
inline constexpr uint32_t kMaxRecordSize = 103424;
// An outgoing record must compress to fewer bytes than this.
inline constexpr uint32_t kMaxCompressedSize = 20480;

enum CommandCode : uint16_t {
    CMD_SRV_ENABLE_EVENTS = 257,
    CMD_SRV_RESIZE = 307,
    CMD_SRV_UNREGISTER = 308,
    CMD_SRV_CLIENT_FINISH = 409,
    CMD_SRV_CREATE = 512,
    CMD_SRV_LOAD_URL = 514,
    CMD_SRV_SET_HTML = 515,
    CMD_SRV_GO_BACK = 516,
    CMD_SRV_GO_FORWARD = 518,
    CMD_SRV_RELOAD = 520,
    CMD_SRV_STOP_LOAD = 528,
    CMD_SRV_SET_WINDOWS = 560,
    CMD_SRV_RUN_SCRIPT = 777,
    CMD_SRV_LOST_FOCUS = 791,
};

enum EventCode : uint16_t {
    CMD_CLIENT_CONNECTED = 256,
    CMD_CLIENT_LOAD_END = 258,
    CMD_CLIENT_CREATED = 513,
    CMD_CLIENT_SCHEME_URL = 822,
    CMD_CLIENT_ONNEWWINDOW = 1024,
    CMD_CLIENT_JS_NEWWINDOW = 1025,
    CMD_CLIENT_LOG = 1026,
    CMD_CLIENT_JS_CALLBACK_NOTIFY = 1027,
    CMD_CLIENT_SLOTLIKERESULT = 1028,
    CMD_CLIENT_SLOTREPORTRESULT = 1029,
    CMD_CLIENT_ONUPDATECHENJIU = 1030,
    CMD_CLIENT_ONRESETHEADFINISH = 1031,
    CMD_CLIENT_JS_OPENBAG = 1032,
    CMD_CLIENT_JS_LOGINRES = 1033,
    CMD_CLIENT_JS_GETSYSTEMTIME = 1034,
    CMD_CLIENT_JS_GETGAMERESULT = 1035,
    CMD_CLIENT_JS_SHOWREPORTWND = 1036,
    CMD_CLIENT_SLOTADDFRIEND = 1037,
    CMD_CLIENT_SLOTREPORTPLAYER = 1038,
    CMD_CLIENT_SLOTLIKEPLAYER = 1039,
    CMD_CLIENT_JS_ENTERGAME = 1040,
    CMD_CLIENT_JS_GETGAMETYPEID = 1041,
    CMD_CLIENT_JS_GETGAMESOURCETYPE = 1042,
    CMD_CLIENT_JS_GAMEVEDIONUM = 1043,
    CMD_CLIENT_JS_GAMEISMATCH = 1044,
    CMD_CLIENT_JS_GAMEISNORMAL = 1045,
    CMD_CLIENT_JS_GAMEISSEASON = 1046,
    CMD_CLIENT_JS_GETGAMETIMELEN = 1047,
    CMD_CLIENT_JS_QUICKGAME = 1048,
    CMD_CLIENT_JS_CREATEGAME = 1049,
    CMD_CLIENT_JS_MATCHGAME = 1050,
    CMD_CLIENT_JS_NORMALGAME = 1051,
    CMD_CLIENT_JS_SEASONGAME = 1052,
};

#pragma pack(push, 1)

struct CmdHeader {
    uint32_t dwSize; // whole record, header included
    uint16_t wCmd;
    uint16_t wFlags; // bit 0: sent with flag argument 0
    uint32_t dwObjID;
};

struct WireRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// ---- Command payloads (main client to web process) ----

struct WebCreateInfo {
    int32_t reserved1;
    WireHandle hParent;
    WireHandle hDragWnd;
    WireRect rcBrowser;
    int32_t reserved2;
    int32_t captionHeight;
    char url[2048]; // UTF-8
};

struct ResizeInfo {
    int32_t reserved;
    WireRect rc;
};

struct UrlInfo {
    int32_t reserved;
    char url[2048]; // ANSI code page
};

struct HtmlInfo {
    int32_t reserved;
    char html[11264]; // ANSI code page
};

struct ScriptInfo {
    int32_t reserved;
    char script[102400]; // UTF-8
};

struct WindowPair {
    WireHandle hWnd1;
    WireHandle hParkWnd;
};

// ---- Event payloads (web process to main client) ----
// Every non-empty event payload begins with its own size.

struct CreatedInfo {
    int32_t nSize;
    WireHandle hWnd;
};

struct LoadEndInfo {
    int32_t nSize;
    int32_t nReserved; // always 0
    char16_t szTitle[64]; // UTF-16, at most 63 units and a NUL
};

struct TextInfo {
    int32_t nSize;
    char szText[2048];
};

struct NewWindowInfo {
    int32_t nSize;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nCaption;
    char szUrl[2048];
    int32_t nShowType;
};

struct ChildWindowInfo {
    int32_t nSize;
    int32_t nParentWnd;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nCaption;
    char szUrl[2048];
    int32_t nShowType;
};

struct CallbackNotifyInfo {
    int32_t nSize;
    char szName[32];
    char szData[2048];
};

struct IntInfo {
    int32_t nSize;
    int32_t nValue;
};

struct IntTextInfo {
    int32_t nSize;
    int32_t nValue;
    char szText[32];
};

struct ReportWndInfo {
    int32_t nSize;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nCaption;
    char szUrl[2048];
    int64_t llGameId;
};

#pragma pack(pop)

// The exact record sizes (header included) that the web process accepts,
// for the commands whose size is checked.
inline constexpr uint32_t kHeaderSize = sizeof(CmdHeader);
template<typename Payload> inline constexpr uint32_t kRecordSizeOf = kHeaderSize + sizeof(Payload);

// ---- Layout checks: these sizes and offsets are the wire format ----
static_assert(sizeof(CmdHeader) == 12);
static_assert(
    offsetof(CmdHeader, wCmd) == 4 && offsetof(CmdHeader, wFlags) == 6 && offsetof(CmdHeader, dwObjID) == 8);
static_assert(sizeof(WebCreateInfo) == 2084);
static_assert(offsetof(WebCreateInfo, hParent) == 4 && offsetof(WebCreateInfo, hDragWnd) == 8);
static_assert(offsetof(WebCreateInfo, rcBrowser) == 12 && offsetof(WebCreateInfo, reserved2) == 28);
static_assert(offsetof(WebCreateInfo, captionHeight) == 32 && offsetof(WebCreateInfo, url) == 36);
static_assert(sizeof(ResizeInfo) == 20 && offsetof(ResizeInfo, rc) == 4);
static_assert(sizeof(UrlInfo) == 2052 && offsetof(UrlInfo, url) == 4);
static_assert(sizeof(HtmlInfo) == 11268 && offsetof(HtmlInfo, html) == 4);
static_assert(sizeof(ScriptInfo) == 102404 && offsetof(ScriptInfo, script) == 4);
static_assert(sizeof(WindowPair) == 8 && offsetof(WindowPair, hParkWnd) == 4);
static_assert(sizeof(CreatedInfo) == 8 && offsetof(CreatedInfo, hWnd) == 4);
static_assert(sizeof(LoadEndInfo) == 136 && offsetof(LoadEndInfo, szTitle) == 8);
static_assert(sizeof(TextInfo) == 2052 && offsetof(TextInfo, szText) == 4);
static_assert(sizeof(NewWindowInfo) == 2068 && offsetof(NewWindowInfo, szUrl) == 16
    && offsetof(NewWindowInfo, nShowType) == 2064);
static_assert(sizeof(ChildWindowInfo) == 2072 && offsetof(ChildWindowInfo, szUrl) == 20
    && offsetof(ChildWindowInfo, nShowType) == 2068);
static_assert(sizeof(CallbackNotifyInfo) == 2084 && offsetof(CallbackNotifyInfo, szData) == 36);
static_assert(sizeof(IntInfo) == 8 && offsetof(IntInfo, nValue) == 4);
static_assert(sizeof(IntTextInfo) == 40 && offsetof(IntTextInfo, szText) == 8);
static_assert(sizeof(ReportWndInfo) == 2072 && offsetof(ReportWndInfo, szUrl) == 16
    && offsetof(ReportWndInfo, llGameId) == 2064);

static_assert(kRecordSizeOf<WebCreateInfo> == 2096);
static_assert(kRecordSizeOf<ResizeInfo> == 32);
static_assert(kRecordSizeOf<UrlInfo> == 2064);
static_assert(kRecordSizeOf<HtmlInfo> == 11280);
static_assert(kRecordSizeOf<ScriptInfo> == 102416);
static_assert(kRecordSizeOf<WindowPair> == 20);

} // namespace commands
