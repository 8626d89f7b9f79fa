// A stand-in for the web process in the stand-in's own tests: started by
// mainclient like the real one, it writes its arguments to the file named
// by $FAKE_WEB_ARGV_FILE and then either exits with $FAKE_WEB_EXIT_CODE at
// once or connects over the real channel library and answers a few
// commands with fixed events, so the stand-in's whole loop can be tested
// without a browser engine:
//   connected             -> CMD_CLIENT_CONNECTED
//   CMD_SRV_CREATE        -> CMD_CLIENT_CREATED (hwnd: the parent named), CMD_CLIENT_LOAD_END ("fake " + url)
//   CMD_SRV_RUN_SCRIPT    -> CMD_CLIENT_LOG (the script); the script "close" first
//                            sends WM_DELETE_WINDOW to the parent's top-level window
//   CMD_SRV_CLIENT_FINISH -> exit 0;  PKT_QUIT or a lost peer -> exit 3
#include "channel/IVDPC.h"
#include "commands/CommandSet.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <X11/Xlib.h>
#include <zlib.h>

using namespace commands;

namespace {

// A small event loop driven from two sides: main starts the channel and then only polls this
// value, while the channel library calls FakeCallBack with what arrives. Incoming data is unpacked
// in Handle, which answers through SendEvent, so each reply takes the same compressed form as the
// commands. The value stays at -1 while the process should run; a finish command sets it to 0 and
// a quit notice to 3, and main returns it as the exit status. It is atomic so that a callback on
// another thread can end the loop.
std::atomic<int> g_exitCode { -1 };
// Set in main before Init hands over the callback, because OnRecv may answer through it as soon as
// the connection stands.
vanduProcClient::IVDPC* g_channel = nullptr;

// Lays out header and payload as one plain record and compresses the whole of it, header included,
// so the receiver must unpack it before it can read even the code.
void SendEvent(uint16_t code, uint32_t objId, const void* payload, size_t size)
{
    std::vector<uint8_t> record(kHeaderSize + size);
    CmdHeader header { static_cast<uint32_t>(record.size()), code, 0, objId };
    std::memcpy(record.data(), &header, sizeof header);
    if (size)
        std::memcpy(record.data() + kHeaderSize, payload, size);
    // compressBound gives the worst case, so the buffer is large enough even if the data grows.
    // compress2 then replaces length with the real size, and only that many bytes are sent.
    uLongf length = compressBound(record.size());
    std::vector<uint8_t> packed(length);
    compress2(packed.data(), &length, record.data(), record.size(), Z_DEFAULT_COMPRESSION);
    g_channel->SendData(packed.data(), static_cast<int32_t>(length));
}

// Climbs from the given window to the one directly below the root and sends it the message a
// window manager sends when the user clicks the close button. It opens its own display connection
// for each call and does nothing if there is no display.
void AskTopLevelToClose(uint32_t child)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    Window window = child, root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    while (XQueryTree(display, window, &root, &parent, &children, &count)) {
        // Xlib allocates the child list on each query; only the parent is of interest here.
        XFree(children);
        if (parent == root)
            break;
        window = parent;
    }
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes Xlib take the data as longs, which is why the atom goes into data.l.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    // With an empty event mask the X server delivers the event to the client that created the
    // window, whatever events that client selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Closing also flushes the request queue, so the message leaves before the connection goes.
    XCloseDisplay(display);
}

class FakeCallBack : public vanduProcClient::IVDPCCallBack {
public:
    int OnRecv(int32_t nType, int32_t nLength, const uint8_t* pData, int32_t, const char*, int32_t, uint16_t,
        uint16_t, int32_t) override
    {
        if (nType == vanduProcClient::REC_CONNECTED)
            SendEvent(CMD_CLIENT_CONNECTED, 0, nullptr, 0);
        else if (nType == vanduProcClient::REC_QUIT)
            g_exitCode = 3;
        else if (nType == vanduProcClient::REC_DATA)
            Handle(pData, nLength);
        return 0;
    }

private:
    void Handle(const uint8_t* data, int32_t length)
    {
        std::vector<uint8_t> record(kMaxRecordSize);
        uLongf size = record.size();
        // On success size holds the unpacked length. Data that is corrupt, larger than
        // kMaxRecordSize or shorter than a header is dropped without an answer.
        if (uncompress(record.data(), &size, data, static_cast<uLong>(length)) != Z_OK || size < kHeaderSize)
            return;
        CmdHeader header;
        std::memcpy(&header, record.data(), sizeof header);
        const uint8_t* payload = record.data() + kHeaderSize;
        // The exact size is required before the payload is copied into the struct, so the copy
        // cannot run past the received record.
        if (header.wCmd == CMD_SRV_CREATE && size == kRecordSizeOf<WebCreateInfo>) {
            WebCreateInfo info;
            std::memcpy(&info, payload, sizeof info);
            // Kept because a later "close" script names no window of its own.
            m_parent = info.hParent;
            // Returns the parent as the new window's handle, which lets a test tell in which area
            // the program asked for the page.
            CreatedInfo created { sizeof(CreatedInfo), info.hParent };
            SendEvent(CMD_CLIENT_CREATED, header.dwObjID, &created, sizeof created);
            LoadEndInfo loaded {};
            loaded.nSize = sizeof loaded;
            std::string title = std::string("fake ") + info.url;
            // Stops at 63 units so that the zeroed array keeps its terminator. The cast to
            // unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
            for (size_t i = 0; i < title.size() && i < 63; ++i)
                loaded.szTitle[i] = static_cast<char16_t>(static_cast<unsigned char>(title[i]));
            SendEvent(CMD_CLIENT_LOAD_END, header.dwObjID, &loaded, sizeof loaded);
        } else if (header.wCmd == CMD_SRV_RUN_SCRIPT && size == kRecordSizeOf<ScriptInfo>) {
            const char* script = reinterpret_cast<const char*>(payload) + offsetof(ScriptInfo, script);
            // The close request goes out before the log event, and the script "close" is logged
            // like any other.
            if (std::strcmp(script, "close") == 0)
                AskTopLevelToClose(m_parent);
            TextInfo log {};
            log.nSize = sizeof log;
            std::strncpy(log.szText, script, sizeof log.szText - 1);
            SendEvent(CMD_CLIENT_LOG, header.dwObjID, &log, sizeof log);
        } else if (header.wCmd == CMD_SRV_CLIENT_FINISH) {
            g_exitCode = 0;
        }
    }

    uint32_t m_parent = 0;
};

// Gives -1 when the marker is missing: for "-port=", the argument "-port=10070" yields 10070 and
// "-time=1000" yields -1.
int NumberAfter(const std::string& arg, const char* marker)
{
    return arg.starts_with(marker) ? std::atoi(arg.c_str() + std::strlen(marker)) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    // Written before either way of exiting. The stream closes at the end of this block, so the
    // file is complete when the process returns below.
    if (const char* file = std::getenv("FAKE_WEB_ARGV_FILE")) {
        std::ofstream out(file);
        for (int i = 1; i < argc; ++i)
            out << argv[i] << "\n";
    }
    if (const char* code = std::getenv("FAKE_WEB_EXIT_CODE"))
        return std::atoi(code);
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        if (int value = NumberAfter(argv[i], "-port="); value >= 0)
            port = value;
    }
    // Static, so the object outlives the channel that keeps calling it.
    static FakeCallBack callBack;
    g_channel = getInstance();
    // Exit status 4 sets a failed start apart from the 0 and 3 of a normal end.
    if (!g_channel->Init(port, "127.0.0.1", static_cast<uint32_t>(getpid()), 0, &callBack, 0))
        return 4;
    while (g_exitCode < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    g_channel->Release();
    return g_exitCode;
}
