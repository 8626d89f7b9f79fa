/*
 * Records switches in a vector without merging repeats, answers lookups by scanning it, and builds
 * the "--name" or "--name=value" text only when the list is requested.
 */
#include "platform/engine/CommandLine.h"

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine()
{
    return new CommandLine();
}

void CommandLine::AppendSwitch(const CefString& name)
{
    m_switches.push_back({ name, CefString(), false });
}

void CommandLine::AppendSwitchWithValue(const CefString& name, const CefString& value)
{
    m_switches.push_back({ name, value, true });
}

bool CommandLine::HasSwitch(const CefString& name)
{
    for (const Switch& s : m_switches)
        if (s.name == name)
            return true;
    return false;
}

CefString CommandLine::GetSwitchValue(const CefString& name)
{
    CefString value;
    // The scan does not stop at a match, so the last entry wins; a bare switch appended after one
    // with a value makes the result empty.
    for (const Switch& s : m_switches)
        if (s.name == name)
            value = s.value;
    return value;
}

std::vector<CefString> CommandLine::GetSwitches()
{
    std::vector<CefString> out;
    for (const Switch& s : m_switches) {
        std::string text = "--" + s.name.ToString();
        if (s.hasValue)
            text += "=" + s.value.ToString();
        out.emplace_back(text);
    }
    return out;
}
