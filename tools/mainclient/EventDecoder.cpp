/*
 * Turns a compressed event packet into JSON in two steps: DecompressRecord restores the record,
 * and DecodeEventRecord reads its header and then the payload that the command code calls for.
 * Damage is reported rather than rejected: once the header is complete, a size that does not match
 * adds a "problem" entry and the fields are decoded as far as the bytes go. The one record without
 * decoded fields is the one too short for a header.
 */
#include "tools/mainclient/EventDecoder.h"

#include "commands/CodeNames.h"
#include "commands/CommandSet.h"
#include "common/TextConvert.h"

#include <cstddef>
#include <cstring>
#include <zlib.h>

namespace mainclient {
namespace {

using namespace commands;
using json = EventJson;

// A fixed text field read up to its first NUL (or its end).
template<size_t N> std::string FieldText(const char (&field)[N])
{
    // The bound matters for a field filled to its end: with no NUL in it, all N characters are
    // taken and nothing beyond.
    return std::string(field, strnlen(field, N));
}

// Copies the payload out of the byte buffer, which need not be aligned for it, and notes size
// mismatches in `out`. The record must hold at least a header, or the subtraction below would wrap
// around; DecodeEventRecord checks that first.
template<typename Payload> Payload ReadPayload(const std::vector<uint8_t>& record, json& out)
{
    Payload payload {};
    size_t available = record.size() - kHeaderSize;
    if (available != sizeof(Payload))
        out["problem"] = "payload is " + std::to_string(available) + " bytes, expected "
            + std::to_string(sizeof(Payload));
    // A short payload leaves the remaining fields at their initial values, and surplus bytes are
    // ignored, so the copy stays within both buffers.
    std::memcpy(&payload, record.data() + kHeaderSize, std::min(available, sizeof(Payload)));
    // Reported only when nothing else is wrong yet. A truncated payload may not even contain this
    // field, and its message would hide the real cause.
    if (payload.nSize != static_cast<int32_t>(sizeof(Payload)) && !out.contains("problem"))
        out["problem"] = "size field says " + std::to_string(payload.nSize) + ", expected "
            + std::to_string(sizeof(Payload));
    return payload;
}

void DecodePayload(uint16_t code, const std::vector<uint8_t>& record, json& out)
{
    switch (code) {
    case CMD_CLIENT_CREATED:
        out["hwnd"] = ReadPayload<CreatedInfo>(record, out).hWnd;
        return;
    case CMD_CLIENT_LOAD_END: {
        auto p = ReadPayload<LoadEndInfo>(record, out);
        char16_t title[std::size(p.szTitle)]; // aligned copy of the packed field
        // Goes through a byte offset, so that no char16_t pointer to the possibly misaligned
        // member is formed.
        std::memcpy(title, reinterpret_cast<const char*>(&p) + offsetof(LoadEndInfo, szTitle), sizeof title);
        out["title"] = WideToUtf8(std::u16string_view(title, std::size(title)));
        return;
    }
    case CMD_CLIENT_SCHEME_URL:
    case CMD_CLIENT_LOG:
    case CMD_CLIENT_JS_LOGINRES:
        out["text"] = FieldText(ReadPayload<TextInfo>(record, out).szText);
        return;
    case CMD_CLIENT_ONNEWWINDOW: {
        auto p = ReadPayload<NewWindowInfo>(record, out);
        out.update({ { "width", p.nWidth }, { "height", p.nHeight }, { "caption", p.nCaption },
            { "url", FieldText(p.szUrl) }, { "showtype", p.nShowType } });
        return;
    }
    case CMD_CLIENT_JS_NEWWINDOW: {
        auto p = ReadPayload<ChildWindowInfo>(record, out);
        out.update({ { "parent_wnd", p.nParentWnd }, { "width", p.nWidth }, { "height", p.nHeight },
            { "caption", p.nCaption }, { "url", FieldText(p.szUrl) }, { "showtype", p.nShowType } });
        return;
    }
    case CMD_CLIENT_JS_CALLBACK_NOTIFY: {
        auto p = ReadPayload<CallbackNotifyInfo>(record, out);
        out.update({ { "name", FieldText(p.szName) }, { "data", FieldText(p.szData) } });
        return;
    }
    case CMD_CLIENT_JS_SHOWREPORTWND: {
        auto p = ReadPayload<ReportWndInfo>(record, out);
        out.update({ { "width", p.nWidth }, { "height", p.nHeight }, { "caption", p.nCaption },
            { "url", FieldText(p.szUrl) }, { "gameid", p.llGameId } });
        return;
    }
    case CMD_CLIENT_JS_OPENBAG:
    case CMD_CLIENT_SLOTADDFRIEND: {
        auto p = ReadPayload<IntTextInfo>(record, out);
        out.update({ { "value", p.nValue }, { "text", FieldText(p.szText) } });
        return;
    }
    // These events differ only in their code: each carries a single integer, and the "event" name
    // set by the caller tells them apart.
    case CMD_CLIENT_SLOTREPORTRESULT:
    case CMD_CLIENT_ONUPDATECHENJIU:
    case CMD_CLIENT_ONRESETHEADFINISH:
    case CMD_CLIENT_SLOTREPORTPLAYER:
    case CMD_CLIENT_SLOTLIKEPLAYER:
    case CMD_CLIENT_JS_ENTERGAME:
    case CMD_CLIENT_JS_GAMEVEDIONUM:
    case CMD_CLIENT_JS_GAMEISMATCH:
    case CMD_CLIENT_JS_GAMEISNORMAL:
    case CMD_CLIENT_JS_GAMEISSEASON:
    case CMD_CLIENT_JS_GETGAMETIMELEN:
        out["value"] = ReadPayload<IntInfo>(record, out).nValue;
        return;
    default: // events without payload, and codes this stand-in does not know
        // Events known to have no payload and unknown codes are treated alike: a bare header
        // passes silently, and extra bytes are only counted, not shown.
        if (record.size() != kHeaderSize)
            out["problem"]
                = "unexpected payload of " + std::to_string(record.size() - kHeaderSize) + " bytes";
        return;
    }
}

} // namespace

std::optional<std::vector<uint8_t>> DecompressRecord(const std::vector<uint8_t>& payload)
{
    // Sized for the largest record, since the packet does not tell its unpacked length here. Data
    // that would unpack to more makes uncompress fail and gives no record, just as corrupt data
    // does.
    std::vector<uint8_t> record(kMaxRecordSize);
    uLongf length = record.size();
    if (uncompress(record.data(), &length, payload.data(), payload.size()) != Z_OK)
        return std::nullopt;
    record.resize(length);
    return record;
}

EventJson DecodeEventRecord(const std::vector<uint8_t>& record)
{
    // Without a full header there is no code to decode by, so the result has only the placeholder
    // name and the problem, with no "code", "id" or "flags".
    if (record.size() < kHeaderSize)
        return { { "event", "unknown" },
            { "problem", "record of " + std::to_string(record.size()) + " bytes" } };
    CmdHeader header;
    std::memcpy(&header, record.data(), sizeof header);
    json out = { { "event", std::string(CodeName(header.wCmd)) }, { "code", header.wCmd },
        { "id", header.dwObjID }, { "flags", header.wFlags } };
    // Noted but not fatal, as decoding goes by the real length. A wrong payload size found
    // afterwards replaces this message, while a wrong nSize field does not.
    if (header.dwSize != record.size())
        out["problem"] = "dwSize says " + std::to_string(header.dwSize) + ", record is "
            + std::to_string(record.size()) + " bytes";
    DecodePayload(header.wCmd, record, out);
    return out;
}

} // namespace mainclient
