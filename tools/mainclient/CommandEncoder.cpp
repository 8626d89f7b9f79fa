/*
 * Turns a parsed session command into the bytes of one protocol record. Encode looks the verb up
 * in a table for its command code, fills the matching payload, and lets RecordBuilder place header
 * and payload one after the other. A failure comes back as text in `error` with no record, while a
 * shortened text still gives a record along with a warning. Compression is a separate step, which
 * the caller applies to the finished record.
 */
#include "tools/mainclient/CommandEncoder.h"

#include <cstring>
#include <zlib.h>

namespace mainclient {
namespace {

using namespace commands;

struct VerbCode {
    SessionVerb verb;
    CommandCode code;
};

// This table decides what counts as a protocol command. A verb added here without a case of its
// own in Encode is sent as a bare header.
constexpr VerbCode kVerbCodes[] = {
    { SessionVerb::Enable, CMD_SRV_ENABLE_EVENTS },
    { SessionVerb::Create, CMD_SRV_CREATE },
    { SessionVerb::Load, CMD_SRV_LOAD_URL },
    { SessionVerb::Html, CMD_SRV_SET_HTML },
    { SessionVerb::Script, CMD_SRV_RUN_SCRIPT },
    { SessionVerb::Resize, CMD_SRV_RESIZE },
    { SessionVerb::Back, CMD_SRV_GO_BACK },
    { SessionVerb::Forward, CMD_SRV_GO_FORWARD },
    { SessionVerb::Reload, CMD_SRV_RELOAD },
    { SessionVerb::Stop, CMD_SRV_STOP_LOAD },
    { SessionVerb::LostFocus, CMD_SRV_LOST_FOCUS },
    { SessionVerb::Unregister, CMD_SRV_UNREGISTER },
    { SessionVerb::Windows, CMD_SRV_SET_WINDOWS },
    { SessionVerb::Finish, CMD_SRV_CLIENT_FINISH },
};

const VerbCode* FindVerb(SessionVerb verb)
{
    for (const auto& entry : kVerbCodes) {
        if (entry.verb == verb)
            return &entry;
    }
    return nullptr;
}

// A record of header and zeroed payload, typed access to the payload.
template<typename Payload> struct RecordBuilder {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kRecordSizeOf<Payload>, 0);
    Payload payload {};

    // Moves the buffer out, so a builder serves for one record. The header is copied in as it
    // stands, so its dwSize must be set before the call.
    std::vector<uint8_t> Finish(const CmdHeader& header)
    {
        std::memcpy(bytes.data(), &header, sizeof header);
        std::memcpy(bytes.data() + sizeof header, &payload, sizeof payload);
        return std::move(bytes);
    }
};

// Copies text into a NUL-terminated field, cut at the field size less one.
template<size_t N>
void CopyText(char (&field)[N], const std::string& text, const char* name, std::string& warning)
{
    // With a field of 8 bytes and a text of 10, 7 are copied and the warning says "cut from 10 to
    // 7 bytes". The terminator is not written here: it is the zero already in the
    // value-initialised payload, so the field must not have been filled before.
    size_t length = text.size();
    if (length > N - 1) {
        length = N - 1;
        warning = std::string(name) + " cut from " + std::to_string(text.size()) + " to "
            + std::to_string(N - 1) + " bytes";
    }
    std::memcpy(field, text.data(), length);
}

} // namespace

CommandEncoder::CommandEncoder(AnsiEncoder ansi, StandInHandles handles)
    : m_ansi(std::move(ansi))
    , m_handles(handles)
{
}

bool CommandEncoder::IsProtocolCommand(SessionVerb verb)
{
    return FindVerb(verb) != nullptr;
}

EncodedCommand CommandEncoder::Encode(const SessionCommand& cmd, std::optional<WireHandle> parent) const
{
    EncodedCommand out;
    const VerbCode* entry = FindVerb(cmd.verb);
    if (!entry) {
        out.error = "not a protocol command";
        return out;
    }
    // The size starts as that of a bare header; each case with a payload replaces it before the
    // record is built.
    CmdHeader header { kHeaderSize, entry->code, 0, cmd.objId };
    // Sets `out.error` on failure, so a caller only has to return `out`, whose record is still
    // empty at that point.
    auto ansi = [&](const char* what) -> std::optional<std::string> {
        auto encoded = m_ansi.Encode(cmd.text);
        if (!encoded)
            out.error = std::string(what) + " cannot be written in the ANSI code page " + m_ansi.CodePage()
                + " (set ZUMBRA_ANSI_CODEPAGE, e.g. UTF-8)";
        return encoded;
    };

    switch (cmd.verb) {
    case SessionVerb::Create: {
        RecordBuilder<WebCreateInfo> r;
        // An explicit parent wins over the host area. Likewise a missing rectangle becomes the
        // full host area from 0,0, and a missing caption height becomes 0.
        r.payload.hParent = parent.value_or(m_handles.hostArea);
        r.payload.hDragWnd = m_handles.dragWindow;
        r.payload.rcBrowser = cmd.rect.value_or(WireRect { 0, 0, m_handles.hostWidth, m_handles.hostHeight });
        r.payload.captionHeight = cmd.caption.value_or(0);
        // Copied without the ANSI conversion that Load applies, so a creation URL can't fail on a
        // character the code page lacks.
        CopyText(r.payload.url, cmd.text, "URL", out.warning);
        header.dwSize = kRecordSizeOf<WebCreateInfo>;
        out.record = r.Finish(header);
        break;
    }
    case SessionVerb::Load: {
        auto url = ansi("URL");
        if (!url)
            return out;
        RecordBuilder<UrlInfo> r;
        CopyText(r.payload.url, *url, "URL", out.warning);
        header.dwSize = kRecordSizeOf<UrlInfo>;
        out.record = r.Finish(header);
        break;
    }
    case SessionVerb::Html: {
        auto html = ansi("HTML text");
        if (!html)
            return out;
        RecordBuilder<HtmlInfo> r;
        CopyText(r.payload.html, *html, "HTML text", out.warning);
        header.dwSize = kRecordSizeOf<HtmlInfo>;
        out.record = r.Finish(header);
        break;
    }
    case SessionVerb::Script: {
        RecordBuilder<ScriptInfo> r;
        CopyText(r.payload.script, cmd.text, "script", out.warning);
        header.dwSize = kRecordSizeOf<ScriptInfo>;
        out.record = r.Finish(header);
        break;
    }
    case SessionVerb::Resize: {
        RecordBuilder<ResizeInfo> r;
        // Read without a check: a Resize command must arrive here with its rectangle set.
        r.payload.rc = *cmd.rect;
        header.dwSize = kRecordSizeOf<ResizeInfo>;
        out.record = r.Finish(header);
        break;
    }
    case SessionVerb::Windows: {
        RecordBuilder<WindowPair> r;
        r.payload.hWnd1 = m_handles.topLevel;
        r.payload.hParkWnd = m_handles.parking;
        header.dwSize = kRecordSizeOf<WindowPair>;
        // This command always goes out with object id 0, whatever id the session command carried.
        header.dwObjID = 0;
        out.record = r.Finish(header);
        break;
    }
    default: // header only
        out.record.resize(kHeaderSize);
        std::memcpy(out.record.data(), &header, sizeof header);
        break;
    }
    return out;
}

std::vector<uint8_t> CompressRecord(const std::vector<uint8_t>& record)
{
    // The bound is zlib's worst case for this input size, so the output can't run out of room.
    // compress2 then replaces `length` with the bytes really written, and the buffer shrinks to
    // that.
    uLongf length = compressBound(record.size());
    std::vector<uint8_t> out(length);
    // Empty can only mean failure, because even an empty input gives a non-empty zlib stream.
    if (compress2(out.data(), &length, record.data(), record.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(length);
    return out;
}

} // namespace mainclient
