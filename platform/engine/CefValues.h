// Values that cross between a page and the program: the typed list that
// process messages carry, and the process message itself.
#pragma once

#include "platform/engine/CefBase.h"

enum CefValueType {
    VTYPE_INVALID = 0,
    VTYPE_NULL = 1,
    VTYPE_BOOL = 2,
    VTYPE_INT = 3,
    VTYPE_DOUBLE = 4,
    VTYPE_STRING = 5,
    VTYPE_BINARY = 6,
    VTYPE_DICTIONARY = 7,
    VTYPE_LIST = 8,
};

// An ordered list of typed values. Reading an element as another type than
// it holds gives that type's zero value (false, 0, 0.0, empty text).
class CefListValue : public virtual CefBaseRefCounted {
public:
    static CefRefPtr<CefListValue> Create();

    virtual size_t GetSize() = 0;
    // Grows with null elements or cuts the list.
    virtual bool SetSize(size_t size) = 0;
    virtual CefValueType GetType(size_t index) = 0;
    virtual bool GetBool(size_t index) = 0;
    virtual int GetInt(size_t index) = 0;
    virtual double GetDouble(size_t index) = 0;
    virtual CefString GetString(size_t index) = 0;
    // Setters grow the list when index is past its end.
    virtual bool SetNull(size_t index) = 0;
    virtual bool SetBool(size_t index, bool value) = 0;
    virtual bool SetInt(size_t index, int value) = 0;
    virtual bool SetDouble(size_t index, double value) = 0;
    virtual bool SetString(size_t index, const CefString& value) = 0;
    // Marks an element with a type the list cannot hold by value (binary,
    // dictionary, list); readers skip such elements.
    virtual bool SetOpaque(size_t index, CefValueType type) = 0;
};

// A named message with an argument list, sent between a page's renderer side
// and the browser side.
class CefProcessMessage : public virtual CefBaseRefCounted {
public:
    static CefRefPtr<CefProcessMessage> Create(const CefString& name);

    virtual CefString GetName() = 0;
    virtual CefRefPtr<CefListValue> GetArgumentList() = 0;
};
