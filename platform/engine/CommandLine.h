// The layer's CefCommandLine: switches in appending order.
#pragma once

#include "platform/engine/CefApp.h"

#include <utility>
#include <vector>

// Keeps each appended switch as its own entry, repeats included, so GetSwitches can return them
// all in order.
class CommandLine : public CefCommandLine {
public:
    void AppendSwitch(const CefString& name) override;
    void AppendSwitchWithValue(const CefString& name, const CefString& value) override;
    bool HasSwitch(const CefString& name) override;
    CefString GetSwitchValue(const CefString& name) override;
    std::vector<CefString> GetSwitches() override;

private:
    struct Switch {
        CefString name;
        CefString value;
        // Tells a bare switch from one with an empty value: GetSwitches writes "--a" for the first
        // and "--a=" for the second.
        bool hasValue;
    };
    std::vector<Switch> m_switches;
    IMPLEMENT_REFCOUNTING(CommandLine);
};
