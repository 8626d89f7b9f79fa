/*
 * Looks up a page call by name in a fixed table and acts on the shape found there. Call handles
 * the three local shapes itself and hands the others to Relay, which fills a zeroed record from
 * the arguments by position and sends it through the host under the table's code. Argument text is
 * converted here without checks: missing or non-numeric values become zeros or empty texts, and
 * the event still goes out. No state is kept between calls.
 */
#include "browser/PageScriptFunctions.h"

#include "browser/ClipboardText.h"
#include "browser/PageScriptArguments.h"
#include "browser/PageScriptHost.h"
#include "commands/CommandSet.h"
#include "common/Tick.h"
#include "platform/window/WinApi.h"
#include "shell/ProcessSettings.h"

#include <glog/logging.h>

#include <string>

using namespace commands;

namespace {

// How a function reads its arguments and what it does with them.
enum class Shape {
    CloseTopLevel, // local: ask the host's top-level window to close
    NewWindow, // NewWindowInfo
    ChildWindow, // ChildWindowInfo
    Text, // TextInfo from argument 0
    CallbackNotify, // CallbackNotifyInfo
    Bare, // no payload
    Int, // IntInfo from argument 0
    Clipboard, // local: argument 0 to the clipboard
    IntText, // IntTextInfo
    ServerTime, // local: answer the page with the server time
    ReportWnd, // ReportWndInfo
};

// One row of the vocabulary. Shape fixes the record type sent with code, so the two must be
// changed together or the receiver would read the payload with the wrong layout.
struct PageFunction {
    const char16_t* name;
    Shape shape;
    uint16_t code; // 0 for the local ones
};

// Searched in this order; the first equal name handles the call.
constexpr PageFunction kFunctions[] = {
    { u"js_close", Shape::CloseTopLevel, 0 },
    { u"onnewwindow", Shape::NewWindow, CMD_CLIENT_ONNEWWINDOW },
    { u"js_newwindow", Shape::ChildWindow, CMD_CLIENT_JS_NEWWINDOW },
    { u"log", Shape::Text, CMD_CLIENT_LOG },
    { u"js_callback_notify", Shape::CallbackNotify, CMD_CLIENT_JS_CALLBACK_NOTIFY },
    { u"slotLikeResult", Shape::Bare, CMD_CLIENT_SLOTLIKERESULT },
    { u"slotReportResult", Shape::Int, CMD_CLIENT_SLOTREPORTRESULT },
    { u"onclipboard", Shape::Clipboard, 0 },
    { u"onupdatechenjiu", Shape::Int, CMD_CLIENT_ONUPDATECHENJIU },
    { u"onresetheadfinish", Shape::Int, CMD_CLIENT_ONRESETHEADFINISH },
    { u"js_openbag", Shape::IntText, CMD_CLIENT_JS_OPENBAG },
    { u"js_loginres", Shape::Text, CMD_CLIENT_JS_LOGINRES },
    { u"js_getcurtime", Shape::ServerTime, 0 },
    { u"js_getsystemtime", Shape::Bare, CMD_CLIENT_JS_GETSYSTEMTIME },
    { u"js_getgameresult", Shape::Bare, CMD_CLIENT_JS_GETGAMERESULT },
    { u"js_showreportwnd", Shape::ReportWnd, CMD_CLIENT_JS_SHOWREPORTWND },
    { u"slotAddFriend", Shape::IntText, CMD_CLIENT_SLOTADDFRIEND },
    { u"slotReportPlayer", Shape::Int, CMD_CLIENT_SLOTREPORTPLAYER },
    { u"slotLikePlayer", Shape::Int, CMD_CLIENT_SLOTLIKEPLAYER },
    { u"js_entergame", Shape::Int, CMD_CLIENT_JS_ENTERGAME },
    { u"js_getgametypeid", Shape::Bare, CMD_CLIENT_JS_GETGAMETYPEID },
    { u"js_getgamesourcetype", Shape::Bare, CMD_CLIENT_JS_GETGAMESOURCETYPE },
    { u"js_gamevedionum", Shape::Int, CMD_CLIENT_JS_GAMEVEDIONUM },
    { u"js_gameismatch", Shape::Int, CMD_CLIENT_JS_GAMEISMATCH },
    { u"js_gameisnormal", Shape::Int, CMD_CLIENT_JS_GAMEISNORMAL },
    { u"js_gameisseason", Shape::Int, CMD_CLIENT_JS_GAMEISSEASON },
    { u"js_getgametimelen", Shape::Int, CMD_CLIENT_JS_GETGAMETIMELEN },
    { u"js_quickgame", Shape::Bare, CMD_CLIENT_JS_QUICKGAME },
    { u"js_creategame", Shape::Bare, CMD_CLIENT_JS_CREATEGAME },
    { u"js_matchgame", Shape::Bare, CMD_CLIENT_JS_MATCHGAME },
    { u"js_normalgame", Shape::Bare, CMD_CLIENT_JS_NORMALGAME },
    { u"js_seasongame", Shape::Bare, CMD_CLIENT_JS_SEASONGAME },
};
// A row added or removed fails to compile until this number is changed with it.
static_assert(std::size(kFunctions) == 32);

// A zeroed record whose first field holds its own size.
template<typename Record> Record SizedRecord()
{
    // The zeroing is needed: CPageScriptArguments::Text writes nothing for a missing argument, so
    // the field must already be an empty text.
    Record record {};
    record.nSize = static_cast<int32_t>(sizeof(Record));
    return record;
}

template<typename Record> void SendRecord(IPageScriptHost& host, uint16_t code, const Record& record)
{
    // The record is a local of the caller, so the pointer is good only until SendPageEvent
    // returns.
    host.SendPageEvent(code, &record, static_cast<int32_t>(sizeof(Record)));
}

// Logged integers are unsigned decimals.
uint32_t AsUnsigned(int32_t value)
{
    // A value of -1 is logged as 4294967295; the record itself keeps the signed value.
    return static_cast<uint32_t>(value);
}

void CloseTopLevel(IPageScriptHost& host)
{
    const HWND hParent = host.GetHostParentWnd();
    // Covers both the 0 held before the browser window is created and a parent that has since been
    // destroyed.
    if (!IsWindow(hParent))
        return;
    // GA_ROOT climbs the parent chain, so the whole top-level window is asked to close, not just
    // the direct parent.
    const HWND hRoot = GetAncestor(hParent, GA_ROOT);
    // Posted rather than sent, so the engine UI thread does not wait while the window's own thread
    // handles the close.
    if (IsWindow(hRoot))
        PostMessageW(hRoot, WM_CLOSE, 0, 0);
}

void AnswerServerTime(IPageScriptHost& host)
{
    // The time is passed as a quoted string, for example web_getservertime("1002"). It holds
    // digits only, so nothing needs escaping.
    const std::string script
        = "web_getservertime(\"" + std::to_string(CPageScriptFunctions::ServerTimeNow()) + "\")";
    LOG(INFO) << script;
    // CallPageScript does not wait for load end, so a page that asks while still loading gets its
    // answer.
    host.CallPageScript(script);
}

// Builds the record for one relayed shape. The argument positions below are the contract with the
// pages: moving one changes what existing pages send.
void Relay(IPageScriptHost& host, const PageFunction& function, const CPageScriptArguments& args)
{
    switch (function.shape) {
    case Shape::Bare:
        host.SendPageEvent(function.code, nullptr, 0);
        break;
    case Shape::Int: {
        auto record = SizedRecord<IntInfo>();
        // Text such as "12abc" gives 12 and "abc" gives 0; neither stops the event.
        record.nValue = args.Int(0);
        SendRecord(host, function.code, record);
        break;
    }
    case Shape::Text: {
        auto record = SizedRecord<TextInfo>();
        // Text needs the size of the whole array, as it keeps one byte back for the terminator.
        args.Text(0, record.szText, sizeof record.szText);
        SendRecord(host, function.code, record);
        break;
    }
    case Shape::IntText: {
        auto record = SizedRecord<IntTextInfo>();
        record.nValue = args.Int(0);
        args.Text(1, record.szText, sizeof record.szText);
        SendRecord(host, function.code, record);
        break;
    }
    case Shape::CallbackNotify: {
        auto record = SizedRecord<CallbackNotifyInfo>();
        args.Text(0, record.szName, sizeof record.szName);
        args.Text(1, record.szData, sizeof record.szData);
        SendRecord(host, function.code, record);
        break;
    }
    case Shape::NewWindow: {
        auto record = SizedRecord<NewWindowInfo>();
        record.nWidth = args.Int(0);
        record.nHeight = args.Int(1);
        record.nCaption = args.Int(2);
        args.Text(3, record.szUrl, sizeof record.szUrl);
        record.nShowType = args.Int(4);
        // Logged from the filled record, so the log shows the URL as cut to the field and the
        // numbers as limited, just as they are sent.
        LOG(INFO) << "onnewwindow, width=" << AsUnsigned(record.nWidth)
                  << ", height=" << AsUnsigned(record.nHeight) << ", caption=" << AsUnsigned(record.nCaption)
                  << ", url=" << record.szUrl << ", showtype=" << AsUnsigned(record.nShowType);
        SendRecord(host, function.code, record);
        break;
    }
    case Shape::ChildWindow: {
        auto record = SizedRecord<ChildWindowInfo>();
        // The parent comes first, so the fields shared with NewWindow sit one position later:
        // width is argument 1 instead of 0, the URL 4 instead of 3.
        record.nParentWnd = args.Int(0);
        record.nWidth = args.Int(1);
        record.nHeight = args.Int(2);
        record.nCaption = args.Int(3);
        args.Text(4, record.szUrl, sizeof record.szUrl);
        record.nShowType = args.Int(5);
        LOG(INFO) << "js_onnewwindow, parent_wnd=" << AsUnsigned(record.nParentWnd)
                  << ", width=" << AsUnsigned(record.nWidth) << ", height=" << AsUnsigned(record.nHeight)
                  << ", caption=" << AsUnsigned(record.nCaption) << ", url=" << record.szUrl
                  << ", showtype=" << AsUnsigned(record.nShowType);
        SendRecord(host, function.code, record);
        break;
    }
    case Shape::ReportWnd: {
        auto record = SizedRecord<ReportWndInfo>();
        record.nWidth = args.Int(0);
        record.nHeight = args.Int(1);
        record.nCaption = args.Int(2);
        args.Text(3, record.szUrl, sizeof record.szUrl);
        // Read as 64 bits: an id of 5000000000 arrives whole, where Int would stick at 2147483647.
        record.llGameId = args.Int64(4);
        LOG(INFO) << "js_showreportwnd, width=" << AsUnsigned(record.nWidth)
                  << ", height=" << AsUnsigned(record.nHeight) << ", caption=" << AsUnsigned(record.nCaption)
                  << ", url=" << record.szUrl << ", gameid=" << static_cast<uint64_t>(record.llGameId);
        SendRecord(host, function.code, record);
        break;
    }
    // Call acts on these before Relay is reached. They are listed instead of covered by a default
    // label, so a compiler that checks enum switches can point out a new shape without a case.
    case Shape::CloseTopLevel:
    case Shape::Clipboard:
    case Shape::ServerTime:
        break;
    }
}

} // namespace

uint32_t CPageScriptFunctions::ServerTimeNow()
{
    // Ticks are milliseconds and the division drops the rest: a launch value of 1000 and 2999 ms
    // run give 1002.
    return GetProcessSettings().dwServerTime + (GetTickCount() - dwStartTick) / 1000;
}

int CPageScriptFunctions::Call(
    IPageScriptHost& host, const std::u16string& strName, const std::vector<std::u16string>& args)
{
    for (const PageFunction& function : kFunctions) {
        if (strName != function.name)
            continue;
        // Wraps args by reference for this one call, which is safe to do as args outlives the
        // loop.
        const CPageScriptArguments arguments(args);
        switch (function.shape) {
        case Shape::CloseTopLevel:
            CloseTopLevel(host);
            break;
        case Shape::Clipboard:
            // Tells a missing argument from an empty one: without an argument the clipboard is
            // left alone, while an empty text is still passed on.
            if (arguments.Has(0))
                SetClipboardText(arguments.At(0));
            break;
        case Shape::ServerTime:
            AnswerServerTime(host);
            break;
        // A new local shape needs its own case above; otherwise it lands in Relay.
        default:
            Relay(host, function, arguments);
            break;
        }
        // Leaves the loop, which the breaks inside the switch do not; without it the search would
        // go on through the remaining rows.
        break;
    }
    return 1;
}
