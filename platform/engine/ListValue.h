// The layer's CefListValue: a vector of typed values.
#pragma once

#include "platform/engine/CefValues.h"

#include <variant>
#include <vector>

// A growable list of typed entries, read and written by index. Reading past the end gives a
// default, while writing past the end extends the list.
class ListValue : public CefListValue {
public:
    size_t GetSize() override;
    bool SetSize(size_t size) override;
    CefValueType GetType(size_t index) override;
    bool GetBool(size_t index) override;
    int GetInt(size_t index) override;
    double GetDouble(size_t index) override;
    CefString GetString(size_t index) override;
    bool SetNull(size_t index) override;
    bool SetBool(size_t index, bool value) override;
    bool SetInt(size_t index, int value) override;
    bool SetDouble(size_t index, double value) override;
    bool SetString(size_t index, const CefString& value) override;
    bool SetOpaque(size_t index, CefValueType type) override;

private:
    // First in Value, so entries added by a resize start out as null.
    struct Null { };
    // Records only that an entry is binary, a dictionary or a list; the contents themselves are
    // not kept.
    struct Opaque {
        CefValueType type;
    };
    using Value = std::variant<Null, bool, int, double, CefString, Opaque>;
    Value* At(size_t index);
    bool Set(size_t index, Value value);

    std::vector<Value> m_values;
    IMPLEMENT_REFCOUNTING(ListValue);
};
