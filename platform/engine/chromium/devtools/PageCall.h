// A page's call through the page binding, decoded and checked. The renderer
// script sends one JSON object per call whose "k" names its kind; each kind
// has a row in the table of PageCall.cpp that lists the fields it carries
// and their types. A payload that is not JSON, names no known kind, lacks a
// required field or holds one of another type is refused whole, with the
// reason; nothing in here throws, whatever the page sent. Texts are cut to
// kMaxTextBytes. To add a kind, add its row and read its fields with the
// accessors below (which only a field of the row's type reaches).
#pragma once

#include "platform/engine/CefValues.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One argument of invokeMethod or javascript_callfunc, as the page gave it.
struct PageValue {
    enum class Type { Null, Bool, Int, Double, String, Other };
    Type type = Type::Null;
    bool boolean = false;
    int integer = 0;
    double number = 0;
    std::string text;
};

class PageCall {
public:
    enum class FieldType { Text, Int, Bool, Values };
    struct Field {
        const char* name;
        FieldType type;
        bool required;
    };

    // What the renderer script sends at most: values per call, UTF-16 units
    // per string value, UTF-16 units of the whole JSON payload.
    static constexpr size_t kMaxValues = 8;
    static constexpr size_t kMaxTextUnits = 100 * 1024;
    static constexpr size_t kMaxPayloadUnits = 1 << 20;
    // Every text the engine layer forwards is cut to this many UTF-8 bytes.
    static constexpr size_t kMaxTextBytes = 100 * 1024;
    // The payload as UTF-8 (at most three bytes per unit), and the whole
    // Runtime.bindingCalled message, where Chromium writes each payload unit
    // as at most six bytes (\uXXXX).
    static constexpr size_t kMaxPayloadBytes = 3 * kMaxPayloadUnits;
    static constexpr size_t kMaxMessageBytes = 6 * kMaxPayloadUnits + 64 * 1024;

    // The call, or nothing with why set to a short reason.
    static std::optional<PageCall> Decode(std::string_view payload, std::string& why);

    const std::string& Kind() const { return m_kind; }
    bool Has(const char* field) const;
    // A field of the kind's row; one that was left out reads as empty, 0 or false.
    const std::string& Text(const char* field) const;
    int Int(const char* field) const;
    bool Bool(const char* field) const;
    const std::vector<PageValue>& Values(const char* field) const;

    // The process message the page-facing functions stand for (invoke, call,
    // query, cancel), sent from frameId; null for the engine's own kinds.
    CefRefPtr<CefProcessMessage> ToProcessMessage(int frameId) const;
    // The whole call, for a kind whose row checks only its leading fields
    // and whose reader reads the rest with total reads (JsonFields).
    const nlohmann::json& Whole() const { return m_json; }

private:
    struct Read {
        const char* name;
        std::string text;
        int integer = 0;
        bool boolean = false;
        std::vector<PageValue> values;
    };
    const Read* Find(const char* field) const;

    std::string m_kind;
    std::vector<Read> m_fields; // the row's fields present in the call
    nlohmann::json m_json;
};
