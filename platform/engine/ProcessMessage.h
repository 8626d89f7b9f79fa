// The layer's CefProcessMessage: a name and an argument list.
#pragma once

#include "platform/engine/CefValues.h"

class ProcessMessage : public CefProcessMessage {
public:
    explicit ProcessMessage(const CefString& name);

    CefString GetName() override { return m_name; }
    CefRefPtr<CefListValue> GetArgumentList() override { return m_arguments; }

private:
    CefString m_name;
    CefRefPtr<CefListValue> m_arguments;
    IMPLEMENT_REFCOUNTING(ProcessMessage);
};
