/*
 * Creates a named message with an empty argument list for the caller to fill.
 */
#include "platform/engine/ProcessMessage.h"

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name)
{
    return new ProcessMessage(name);
}

ProcessMessage::ProcessMessage(const CefString& name)
    : m_name(name)
    , m_arguments(CefListValue::Create())
{
}
