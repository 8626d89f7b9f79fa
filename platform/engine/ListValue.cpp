/*
 * Implements a list whose entries each hold their own type in a variant. The setters go through
 * Set, which grows the list to fit, and the getters go through At, which turns an index past the
 * end into null. A getter that meets another type returns a default instead of converting.
 */
#include "platform/engine/ListValue.h"

CefRefPtr<CefListValue> CefListValue::Create()
{
    return new ListValue();
}

// The pointer leads into m_values, so it must not be kept across a call that resizes the list.
ListValue::Value* ListValue::At(size_t index)
{
    return index < m_values.size() ? &m_values[index] : nullptr;
}

bool ListValue::Set(size_t index, Value value)
{
    // Setting index 4 of an empty list makes five entries; the first four read as VTYPE_NULL.
    if (index >= m_values.size())
        m_values.resize(index + 1);
    m_values[index] = std::move(value);
    return true;
}

size_t ListValue::GetSize()
{
    return m_values.size();
}

bool ListValue::SetSize(size_t size)
{
    m_values.resize(size);
    return true;
}

CefValueType ListValue::GetType(size_t index)
{
    Value* v = At(index);
    if (!v)
        return VTYPE_INVALID;
    // The case numbers follow the order of the alternatives in Value, so the two must change
    // together.
    switch (v->index()) {
    case 0:
        return VTYPE_NULL;
    case 1:
        return VTYPE_BOOL;
    case 2:
        return VTYPE_INT;
    case 3:
        return VTYPE_DOUBLE;
    case 4:
        return VTYPE_STRING;
    default:
        return std::get<Opaque>(*v).type;
    }
}

bool ListValue::GetBool(size_t index)
{
    Value* v = At(index);
    return v && std::holds_alternative<bool>(*v) && std::get<bool>(*v);
}

int ListValue::GetInt(size_t index)
{
    // An entry set as the double 3.0 gives 0 here, not 3.
    Value* v = At(index);
    return v && std::holds_alternative<int>(*v) ? std::get<int>(*v) : 0;
}

double ListValue::GetDouble(size_t index)
{
    Value* v = At(index);
    return v && std::holds_alternative<double>(*v) ? std::get<double>(*v) : 0.0;
}

CefString ListValue::GetString(size_t index)
{
    Value* v = At(index);
    return v && std::holds_alternative<CefString>(*v) ? std::get<CefString>(*v) : CefString();
}

bool ListValue::SetNull(size_t index)
{
    return Set(index, Null {});
}

bool ListValue::SetBool(size_t index, bool value)
{
    return Set(index, value);
}

bool ListValue::SetInt(size_t index, int value)
{
    return Set(index, value);
}

bool ListValue::SetDouble(size_t index, double value)
{
    return Set(index, value);
}

bool ListValue::SetString(size_t index, const CefString& value)
{
    return Set(index, value);
}

bool ListValue::SetOpaque(size_t index, CefValueType type)
{
    // Types with a setter of their own are refused here, and the list is left unchanged.
    if (type != VTYPE_BINARY && type != VTYPE_DICTIONARY && type != VTYPE_LIST)
        return false;
    return Set(index, Opaque { type });
}
