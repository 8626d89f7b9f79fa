/*
 * Turns one line of session text into a command or an error message. ParseSessionLine takes the
 * first word, looks it up in the verb table and lets an ArgumentReader consume the rest according
 * to the verb's shape. The reading steps cut words from the front of a shared m_rest, so they must
 * run in the order the arguments are written. Errors travel as strings, where an empty one means
 * success. CheckSession runs the same parser over a whole file without carrying anything out.
 */
#include "tools/mainclient/SessionCommand.h"

#include "commands/CodeNames.h"

#include <charconv>
#include <csignal>
#include <fstream>
#include <map>

namespace mainclient {
namespace {

// Pairs a verb with the shape of its arguments, so verbs with the same grammar share one case in
// ArgumentReader::Read. A new shape needs its own case there; without one, Read would return
// success and leave the arguments unread.
struct VerbInfo {
    SessionVerb verb;
    enum class Shape {
        Bare,
        Id,
        IdRest,
        Create,
        Load,
        Resize,
        Wait,
        Sleep,
        File,
        ExpectExit,
        Kill,
        Area,
        Destroy
    } shape;
};

const std::map<std::string_view, VerbInfo>& Verbs()
{
    using S = VerbInfo::Shape;
    // Built once, on the first call. The keys are views of string literals, which live as long as
    // the program.
    static const std::map<std::string_view, VerbInfo> verbs = {
        { "enable", { SessionVerb::Enable, S::Bare } },
        { "create", { SessionVerb::Create, S::Create } },
        { "load", { SessionVerb::Load, S::Load } },
        { "html", { SessionVerb::Html, S::IdRest } },
        { "script", { SessionVerb::Script, S::IdRest } },
        { "resize", { SessionVerb::Resize, S::Resize } },
        { "back", { SessionVerb::Back, S::Id } },
        { "forward", { SessionVerb::Forward, S::Id } },
        { "reload", { SessionVerb::Reload, S::Id } },
        { "stop", { SessionVerb::Stop, S::Id } },
        { "lostfocus", { SessionVerb::LostFocus, S::Id } },
        { "unregister", { SessionVerb::Unregister, S::Id } },
        { "windows", { SessionVerb::Windows, S::Bare } },
        { "finish", { SessionVerb::Finish, S::Bare } },
        { "quit", { SessionVerb::Quit, S::Bare } },
        { "wait", { SessionVerb::Wait, S::Wait } },
        { "clear", { SessionVerb::Clear, S::Bare } },
        { "sleep", { SessionVerb::Sleep, S::Sleep } },
        { "screenshot", { SessionVerb::Screenshot, S::File } },
        { "expect-exit", { SessionVerb::ExpectExit, S::ExpectExit } },
        { "kill", { SessionVerb::Kill, S::Kill } },
        { "area", { SessionVerb::Area, S::Area } },
        { "destroy", { SessionVerb::Destroy, S::Destroy } },
    };
    return verbs;
}

// Counting the carriage return as a blank lets session files with CR LF line ends parse, since
// getline removes only the line feed.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Splits off the next blank-separated word; `rest` keeps what follows it.
std::string_view NextWord(std::string_view& rest)
{
    // From "  load 3" this returns "load" and leaves " 3", with the blank still in front. A blank
    // or empty text gives an empty word, which callers take as "no argument".
    size_t start = 0;
    while (start < rest.size() && IsSpace(rest[start]))
        ++start;
    size_t end = start;
    while (end < rest.size() && !IsSpace(rest[end]))
        ++end;
    std::string_view word = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return word;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Accepts the word only if the whole of it is a number that fits Int: "12a", an empty word and an
// overflowing value all give nullopt, as does "-1" for an unsigned type.
template<typename Int> std::optional<Int> ParseInt(std::string_view word)
{
    Int value {};
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size() || word.empty())
        return std::nullopt;
    return value;
}

std::optional<commands::WireRect> ParseRect(std::string_view word)
{
    int32_t values[4];
    for (int i = 0; i < 4; ++i) {
        size_t comma = word.find(',');
        // The first three numbers must be followed by a comma and the fourth must not. "0,0,800"
        // fails at i = 2 for want of a comma, and "0,0,800,600,5" fails at i = 3 because one is
        // left over.
        if ((i < 3) != (comma != std::string_view::npos))
            return std::nullopt;
        auto value = ParseInt<int32_t>(word.substr(0, comma));
        if (!value)
            return std::nullopt;
        values[i] = *value;
        word = i < 3 ? word.substr(comma + 1) : std::string_view();
    }
    return commands::WireRect { values[0], values[1], values[2], values[3] };
}

// Parses the words of one verb's arguments into `cmd`; returns an error text.
class ArgumentReader {
public:
    ArgumentReader(std::string_view verbName, std::string_view rest, SessionCommand& cmd)
        : m_verbName(verbName)
        , m_rest(rest)
        , m_cmd(cmd)
    {
    }

    // Returns an empty string on success. On an error m_cmd may already be partly filled, so the
    // caller must drop it.
    std::string Read(VerbInfo::Shape shape)
    {
        using S = VerbInfo::Shape;
        switch (shape) {
        case S::Bare:
            return NoMore();
        case S::Id:
            // The elements of a braced list are evaluated from left to right, which makes ReadId
            // consume its word before NoMore looks for extras. All of them run even after a
            // failure; Chain then reports the first error.
            return Chain({ ReadId(), NoMore() });
        case S::IdRest:
            if (auto error = ReadId(); !error.empty())
                return error;
            // Takes the rest of the line as one text, so blanks inside a script or a piece of HTML
            // survive; only those at the ends are cut.
            m_cmd.text = Trimmed(m_rest);
            return m_cmd.text.empty() ? Usage("a text after the id") : "";
        case S::Create:
            return ReadCreate();
        case S::Load:
            return Chain({ ReadId(), ReadWord("a URL"), NoMore() });
        case S::Resize:
            if (auto error = ReadId(); !error.empty())
                return error;
            m_cmd.rect = ParseRect(NextWord(m_rest));
            return m_cmd.rect ? NoMore() : Usage("a rectangle left,top,right,bottom");
        case S::Wait:
            return ReadWait();
        case S::Sleep:
            return Chain(
                { ReadNumber(m_cmd.timeoutMs, "a duration in milliseconds", std::nullopt), NoMore() });
        case S::File:
            return Chain({ ReadWord("a file name"), NoMore() });
        case S::ExpectExit:
            m_cmd.timeoutMs = kDefaultWaitMs;
            return Chain({ ReadNumber(m_cmd.number, "an exit code", std::nullopt),
                ReadNumber(m_cmd.timeoutMs, "a time-out in milliseconds", kDefaultWaitMs), NoMore() });
        case S::Area:
            if (auto error = ReadWord("an area name"); !error.empty())
                return error;
            m_cmd.rect = ParseRect(NextWord(m_rest));
            return m_cmd.rect ? NoMore() : Usage("a rectangle left,top,right,bottom after the name");
        case S::Destroy:
            // The name may be missing: a bare "destroy" is accepted and leaves the text empty.
            m_cmd.text = NextWord(m_rest);
            return NoMore();
        case S::Kill:
            // Without a number, "kill" uses SIGKILL.
            return Chain({ ReadNumber(m_cmd.number, "a signal number", SIGKILL), NoMore() });
        }
        return "";
    }

private:
    static std::string Chain(std::initializer_list<std::string> errors)
    {
        for (const auto& error : errors) {
            if (!error.empty())
                return error;
        }
        return "";
    }

    std::string Usage(std::string_view what) const
    {
        return std::string(m_verbName) + ": expected " + std::string(what);
    }

    std::string NoMore()
    {
        std::string_view extra = NextWord(m_rest);
        return extra.empty() ? "" : std::string(m_verbName) + ": unexpected '" + std::string(extra) + "'";
    }

    std::string ReadId()
    {
        auto id = ParseInt<uint32_t>(NextWord(m_rest));
        if (!id)
            return Usage("an object id (a number)");
        m_cmd.objId = *id;
        return "";
    }

    std::string ReadWord(std::string_view what)
    {
        m_cmd.text = NextWord(m_rest);
        return m_cmd.text.empty() ? Usage(what) : "";
    }

    // Reads an integer; when `fallback` is set the word may be absent.
    std::string ReadNumber(int& into, std::string_view what, std::optional<int> fallback)
    {
        std::string_view word = NextWord(m_rest);
        if (word.empty() && fallback) {
            into = *fallback;
            return "";
        }
        auto value = ParseInt<int>(word);
        if (!value)
            return Usage(what);
        into = *value;
        return "";
    }

    // Reads ID URL [RECT [CAPTION]] [in=AREA]. The area is cut off the end first, so the optional
    // words before it can be read by position: "7 URL 0,0,800,600 24 in=main" leaves "0,0,800,600
    // 24 " for the rectangle and the caption. A caption therefore needs a rectangle before it.
    std::string ReadCreate()
    {
        if (auto error = Chain({ ReadId(), ReadWord("a URL") }); !error.empty())
            return error;
        std::string_view rest = Trimmed(m_rest);
        // Searches only behind the URL, which has already been consumed, so an "in=" inside the
        // URL does no harm. The match must also begin a word.
        if (size_t in = rest.rfind("in=");
            in != std::string_view::npos && (in == 0 || IsSpace(rest[in - 1]))) {
            m_cmd.parent = rest.substr(in + 3);
            m_rest = rest.substr(0, in);
            // A blank in the name means that more words follow the area, which has to come last.
            if (m_cmd.parent.empty() || m_cmd.parent.find_first_of(" \t") != std::string::npos)
                return Usage("one area name after in=");
        }
        if (std::string_view word = NextWord(m_rest); !word.empty()) {
            m_cmd.rect = ParseRect(word);
            if (!m_cmd.rect)
                return Usage("a rectangle left,top,right,bottom after the URL");
        }
        if (std::string_view word = NextWord(m_rest); !word.empty()) {
            m_cmd.caption = ParseInt<int32_t>(word);
            if (!m_cmd.caption)
                return Usage("a caption height (a number) after the rectangle");
        }
        return NoMore();
    }

    // Reads EVENT [ID|*] [MS] followed by field conditions. The second word is always taken as the
    // id, so "wait EVENT 500" waits for object 500 with the default time-out, while "wait EVENT *
    // 500" waits up to 500 ms for any object.
    std::string ReadWait()
    {
        std::string_view event = NextWord(m_rest);
        if (event.empty())
            return Usage("an event name or code");
        // Events with a code are stored as that number; the two local ones are stored by name.
        if (auto code = EventCodeFromText(event))
            m_cmd.filter.event = *code;
        else if (event == kLocalEventCloseRequest || event == kLocalEventProcessExit)
            m_cmd.filter.event = std::string(event);
        else
            return "wait: unknown event '" + std::string(event) + "'";
        m_cmd.timeoutMs = kDefaultWaitMs;
        std::string_view id = NextWord(m_rest);
        if (id.find('=') != std::string_view::npos)
            return Usage("an object id or * before field conditions");
        // An absent id and "*" both leave objId as it was, so the filter gets no object condition.
        if (!id.empty() && id != "*") {
            m_cmd.filter.objId = ParseInt<uint32_t>(id);
            if (!m_cmd.filter.objId)
                return Usage("an object id or * after the event");
        }
        bool timeoutSeen = false;
        for (;;) {
            // The scan below starts at the first character, so leading blanks have to go first.
            m_rest = Trimmed(m_rest);
            if (m_rest.empty())
                return "";
            // Finds out whether the next word holds a "=" before consuming it, because
            // ReadFieldMatch must see the condition from its start and may read past blanks inside
            // quotes.
            size_t wordEnd = 0;
            while (wordEnd < m_rest.size() && !IsSpace(m_rest[wordEnd]) && m_rest[wordEnd] != '=')
                ++wordEnd;
            if (wordEnd < m_rest.size() && m_rest[wordEnd] == '=') {
                if (auto error = ReadFieldMatch(); !error.empty())
                    return error;
                continue;
            }
            auto timeout = ParseInt<int>(NextWord(m_rest));
            // Allows one time-out at most, and only before the first field condition.
            if (!timeout || timeoutSeen || !m_cmd.filter.fields.empty())
                return Usage("[ID|*] [MS] [FIELD=VALUE|FIELD^=PREFIX ...] after the event");
            m_cmd.timeoutMs = *timeout;
            timeoutSeen = true;
        }
    }

    // FIELD=VALUE or FIELD^=PREFIX; a value with blanks in double quotes.
    std::string ReadFieldMatch()
    {
        // Relies on ReadWait having trimmed m_rest and found a "=" in its first word. For
        // title^="My page" the "=" is at 6 with "^" before it, so prefix is true, the key is
        // "title" and the value is My page without its quotes.
        size_t eq = m_rest.find('=');
        FieldMatch match;
        match.prefix = eq > 0 && m_rest[eq - 1] == '^';
        match.key = m_rest.substr(0, match.prefix ? eq - 1 : eq);
        m_rest.remove_prefix(eq + 1);
        // Catches both "=x" and "^=x", whose keys come out empty.
        if (match.key.empty())
            return Usage("a field name before =");
        if (!m_rest.empty() && m_rest.front() == '"') {
            // The value ends at the next double quote; there is no escape, so a quoted value
            // cannot contain one.
            size_t close = m_rest.find('"', 1);
            if (close == std::string_view::npos)
                return Usage("a closing \" after the value of " + match.key);
            match.value = m_rest.substr(1, close - 1);
            m_rest.remove_prefix(close + 1);
        } else {
            match.value = NextWord(m_rest);
        }
        m_cmd.filter.fields.push_back(std::move(match));
        return "";
    }

    // This view and m_rest point into the line being parsed, so the reader must not outlive that
    // text.
    std::string_view m_verbName;
    std::string_view m_rest;
    SessionCommand& m_cmd;
};

} // namespace

// Accepts a decimal code or an exact, case-sensitive name, and in both cases only codes whose name
// begins with CMD_CLIENT_. A number without such a name gives nullopt and is not tried as a name.
std::optional<uint16_t> EventCodeFromText(std::string_view text)
{
    auto isEvent = [](uint32_t code) {
        return commands::CodeName(static_cast<uint16_t>(code)).starts_with("CMD_CLIENT_");
    };
    if (auto code = ParseInt<uint16_t>(text))
        return isEvent(*code) ? code : std::nullopt;
    // Names are found by trying each code from the first constant to the last, so an event beyond
    // these bounds is found by number only; the bounds must grow with the list.
    for (uint32_t code = commands::CMD_CLIENT_CONNECTED; code <= commands::CMD_CLIENT_JS_SEASONGAME; ++code) {
        if (isEvent(code) && commands::CodeName(static_cast<uint16_t>(code)) == text)
            return static_cast<uint16_t>(code);
    }
    return std::nullopt;
}

// Goes on after a bad line, so one run reports every mistake. Line numbers start at 1 and count
// blank and comment lines too, matching what an editor shows.
bool CheckSession(const std::string& file, std::ostream& errors)
{
    std::ifstream in(file);
    if (!in) {
        errors << "mainclient: cannot open the session file " << file << "\n";
        return false;
    }
    bool good = true;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (auto parsed = ParseSessionLine(line); !parsed.error.empty()) {
            errors << "mainclient: " << file << ":" << number << ": " << parsed.error << "\n";
            good = false;
        }
    }
    return good;
}

// A blank line or a comment returns neither a command nor an error, so callers must allow for both
// being empty. "#" starts a comment only as the first character of the first word: "quit # done"
// fails with an unexpected '#'.
ParsedLine ParseSessionLine(std::string_view line)
{
    ParsedLine parsed;
    std::string_view rest = line;
    std::string_view verbName = NextWord(rest);
    if (verbName.empty() || verbName.front() == '#')
        return parsed;
    auto verb = Verbs().find(verbName);
    if (verb == Verbs().end()) {
        parsed.error = "unknown command '" + std::string(verbName) + "' (see mainclient --help)";
        return parsed;
    }
    SessionCommand cmd;
    cmd.verb = verb->second.verb;
    parsed.error = ArgumentReader(verbName, rest, cmd).Read(verb->second.shape);
    // The command is handed over only after a full success, so a half-filled one never leaves this
    // function.
    if (parsed.error.empty())
        parsed.command = std::move(cmd);
    return parsed;
}

} // namespace mainclient
