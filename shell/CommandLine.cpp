/*
 * Turns the process's arguments into ProcessSettings. SetProcessArguments fills one stored list
 * and has to run before ParseCommandLine, or the parser sees no arguments. Both scans run each
 * argument through MatchArgument, which yields an option and the text behind its marker;
 * ApplySwitch then takes the two flags, and ParseArguments alone reads the rest as numbers or as
 * the path. Flags are written to the settings at once, whereas the other values wait in locals
 * until both ids are known to be non-zero.
 */
#include "shell/CommandLine.h"

#include "common/StringTools.h"
#include "common/TextConvert.h"

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

constexpr size_t ARGUMENT_CHARS = 259;

enum class Option { ProcessId, ThreadId, Port, SinglePro, Path, Time, InternalStaff, Intranet };

struct Rule {
    std::u16string_view dashForm;
    std::u16string_view slashForm;
    Option option;
    bool bWholeArgument; // the argument must equal the marker, not just contain it
};

// In order: the first rule that matches handles the argument. Markers are lower
// case because the argument is lower-cased before it is tested.
constexpr std::array<Rule, 8> RULES = { {
    { u"-proc=", u"/proc=", Option::ProcessId, false },
    { u"-thr=", u"/thr=", Option::ThreadId, false },
    { u"-port=", u"/port=", Option::Port, false },
    { u"-singlepro=", u"/singlepro=", Option::SinglePro, false },
    { u"-path=", u"/path=", Option::Path, false },
    { u"-time=", u"/time=", Option::Time, false },
    { u"-neiburenyuan", u"/neiburenyuan", Option::InternalStaff, true },
    { u"-neiwangdizhi", u"/neiwangdizhi", Option::Intranet, false },
} };

struct Match {
    Option option;
    std::u16string value; // the text after the marker
};

// Tries the rules in table order on a lower-cased copy, so the returned value is lower case too.
// For "-Port=8080" the marker is found at 0 with length 6, which leaves "8080".
std::optional<Match> MatchArgument(const std::u16string& argument)
{
    const std::u16string buffer = ToLowerAscii(std::u16string_view(argument).substr(0, ARGUMENT_CHARS));
    for (const Rule& rule : RULES) {
        if (rule.bWholeArgument) {
            if (buffer == rule.dashForm || buffer == rule.slashForm)
                return Match { rule.option, {} };
            continue;
        }
        // The marker may stand anywhere in the argument: in "x/port=80" the dash form is missing,
        // the slash form is found at 1, and the value starts at 1 + 6 = 7.
        size_t nAt = buffer.find(rule.dashForm);
        size_t nMarker = rule.dashForm.size();
        if (nAt == std::u16string::npos) {
            nAt = buffer.find(rule.slashForm);
            nMarker = rule.slashForm.size();
        }
        if (nAt != std::u16string::npos)
            return Match { rule.option, buffer.substr(nAt + nMarker) };
    }
    return std::nullopt;
}

// The C runtime's decimal conversion: blanks, a sign, digits up to the first
// other character; no digits give 0, values beyond 32 bits are clamped.
int32_t ReadNumber(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool bNegative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        bNegative = text[i++] == u'-';
    int64_t nValue = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        nValue = nValue * 10 + (text[i] - u'0');
        // Clamping inside the loop keeps the 64-bit product from overflowing on a long run of
        // digits. The cap is one above INT32_MAX so that -2147483648 still comes out exactly; the
        // positive side is cut to 2147483647 at the end.
        if (nValue > static_cast<int64_t>(INT32_MAX) + 1)
            nValue = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (bNegative)
        return static_cast<int32_t>(-nValue);
    return nValue > INT32_MAX ? INT32_MAX : static_cast<int32_t>(nValue);
}

// Returns true for a switch, which lets ParseArguments skip the number step. It only sets flags
// and clears none, so running it again after ScanLogSwitches does no harm.
bool ApplySwitch(const Match& match, ProcessSettings& settings)
{
    if (match.option == Option::InternalStaff)
        settings.bInternalStaff = 1;
    else if (match.option == Option::Intranet)
        settings.bIntranet = 1;
    else
        return false;
    return true;
}

std::vector<std::u16string>& StoredArguments()
{
    static std::vector<std::u16string> arguments;
    return arguments;
}

} // namespace

void SetProcessArguments(int argc, char** argv)
{
    std::vector<std::u16string>& arguments = StoredArguments();
    arguments.clear();
    for (int i = 1; i < argc; ++i)
        arguments.push_back(Utf8ToWide(argv[i]));
}

const std::vector<std::u16string>& ProcessArguments()
{
    return StoredArguments();
}

bool ParseCommandLine()
{
    return ParseArguments(ProcessArguments(), GetProcessSettings());
}

bool ParseArguments(const std::vector<std::u16string>& arguments, ProcessSettings& settings)
{
    uint32_t dwProcessId = 0;
    uint32_t dwThreadId = 0;
    uint16_t wPort = 0;
    std::u16string strPath;
    uint32_t dwServerTime = 0;
    // A repeated value option overwrites the earlier one, so the last wins.
    for (const std::u16string& argument : arguments) {
        const auto match = MatchArgument(argument);
        if (!match || ApplySwitch(*match, settings))
            continue;
        const auto nNumber = static_cast<uint32_t>(ReadNumber(match->value));
        switch (match->option) {
        case Option::ProcessId:
            dwProcessId = nNumber;
            break;
        case Option::ThreadId:
            dwThreadId = nNumber;
            break;
        case Option::Port:
            // Keeps the low 16 bits: 65616 becomes 80, and -1 becomes 65535.
            wPort = static_cast<uint16_t>(nNumber & 0xFFFF);
            break;
        case Option::SinglePro:
            break; // accepted and read, but it has no effect in this process
        case Option::Path:
            strPath = match->value;
            break;
        case Option::Time:
            dwServerTime = nNumber;
            break;
        case Option::InternalStaff:
        case Option::Intranet:
            break;
        }
    }
    // Without both ids the value fields keep what they had, though switches met in the loop are
    // already set.
    if (dwProcessId == 0 || dwThreadId == 0)
        return false;
    settings.dwMainProcessId = dwProcessId;
    settings.dwMainThreadId = dwThreadId;
    settings.wChannelPort = wPort;
    settings.strPath = strPath;
    settings.dwServerTime = dwServerTime;
    return true;
}

void ScanLogSwitches(const std::vector<std::u16string>& arguments, ProcessSettings& settings)
{
    for (const std::u16string& argument : arguments) {
        if (const auto match = MatchArgument(argument))
            ApplySwitch(*match, settings);
    }
}
