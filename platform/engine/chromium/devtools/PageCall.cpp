/*
 * Checks a page call against a table of kinds and keeps the typed fields it found. Decode parses
 * the payload, finds the row for "k" and turns each field of that row into a Read, stopping with a
 * reason at the first one that fails; the parsed JSON is kept beside them for Whole. The accessors
 * look a Read up by name and give an empty value when there is none. ToProcessMessage uses them to
 * lay out the arguments of the four kinds that become process messages.
 */
#include "platform/engine/chromium/devtools/PageCall.h"

#include "platform/engine/chromium/RendererScript.h"
#include "platform/engine/chromium/devtools/JsonFields.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <initializer_list>

namespace {

using Json = nlohmann::json;
using FieldType = PageCall::FieldType;

// The list only refers to its elements. They live as long as kKinds because the rows are
// initialised in place; a row built from a local list would dangle.
struct KindRow {
    const char* kind;
    std::initializer_list<PageCall::Field> fields;
};

static_assert(PageCall::kMaxValues == 8, "the reasons below name the bound");

// Every kind a page call may have, with the fields it carries.
const KindRow kKinds[] = {
    { "invoke", { { "args", FieldType::Values, true } } },
    { "call", { { "args", FieldType::Values, true } } },
    { "query",
        { { "id", FieldType::Int, true }, { "request", FieldType::Text, true },
            { "persistent", FieldType::Bool, false } } },
    { "cancel", { { "id", FieldType::Int, true } } },
    { "title", { { "title", FieldType::Text, true } } },
    { "clip",
        { { "sel", FieldType::Text, true }, { "text", FieldType::Text, true },
            { "html", FieldType::Text, false } } },
    // The pointer's shape (a CSS cursor name) and the title under it.
    { "cursor", { { "cursor", FieldType::Text, true } } },
    { "tooltip", { { "text", FieldType::Text, true } } },
    // The rest of these is read by PagePopups and InputMethodBridge.
    { "popup", { { "kind", FieldType::Text, true } } },
    { "caret", {} },
};

// At most kMaxTextBytes, not inside a UTF-8 sequence.
std::string Cut(const std::string& text)
{
    if (text.size() <= PageCall::kMaxTextBytes)
        return text;
    size_t end = PageCall::kMaxTextBytes;
    // text[end] is the first byte left out. When it continues a character, the cut moves back to
    // that character's lead byte, which is then left out too: with a three-byte character starting
    // at byte 102399, end goes from 102400 to 102399.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// Values cross as {"t": type, "v": value}: n null, b bool, i int (32-bit),
// d double, s string, o anything else.
bool ReadValue(const Json& item, PageValue& value)
{
    std::string type = JsonFields::Text(item, "t");
    const Json* v = JsonFields::Field(item, "v");
    // These two need no "v"; for "o" just the fact that something was there is kept.
    if (type == "n" || type == "o") {
        value.type = type == "n" ? PageValue::Type::Null : PageValue::Type::Other;
        return true;
    }
    if (!v)
        return false;
    if (type == "b" && v->is_boolean()) {
        value.type = PageValue::Type::Bool;
        value.boolean = v->get<bool>();
    } else if (type == "i" && JsonFields::IsInt(*v)) {
        value.type = PageValue::Type::Int;
        // The narrowing relies on IsInt having accepted the value as a 32-bit integer.
        value.integer = static_cast<int>(v->get<int64_t>());
    } else if (type == "d" && v->is_number()) {
        value.type = PageValue::Type::Double;
        value.number = v->get<double>();
    } else if (type == "s" && v->is_string()) {
        value.type = PageValue::Type::String;
        value.text = Cut(v->get_ref<const std::string&>());
    } else {
        // A type letter that does not fit its value fails the list, and with it the whole call.
        return false;
    }
    return true;
}

const char* TypeName(FieldType type)
{
    switch (type) {
    case FieldType::Text:
        return "a text";
    case FieldType::Int:
        return "a 32-bit integer";
    case FieldType::Bool:
        return "a boolean";
    case FieldType::Values:
        return "a list of at most 8 well-formed values";
    }
    return "?";
}

void AddValue(CefRefPtr<CefListValue> list, size_t index, const PageValue& value)
{
    switch (value.type) {
    case PageValue::Type::Null:
        list->SetNull(index);
        break;
    case PageValue::Type::Bool:
        list->SetBool(index, value.boolean);
        break;
    case PageValue::Type::Int:
        list->SetInt(index, value.integer);
        break;
    case PageValue::Type::Double:
        list->SetDouble(index, value.number);
        break;
    case PageValue::Type::String:
        list->SetString(index, value.text);
        break;
    case PageValue::Type::Other:
        // Keeps the argument's position in the list, so the ones after it do not shift, but
        // carries none of its contents.
        list->SetOpaque(index, VTYPE_DICTIONARY);
        break;
    }
}

} // namespace

std::optional<PageCall> PageCall::Decode(std::string_view payload, std::string& why)
{
    // Checked before parsing, so an oversized payload costs no parse.
    if (payload.size() > kMaxPayloadBytes) {
        why = "longer than " + std::to_string(kMaxPayloadBytes) + " bytes";
        return std::nullopt;
    }
    // With the last argument false a syntax error gives a discarded value instead of an exception;
    // that value is no object either, so one test catches both.
    Json json = Json::parse(payload, nullptr, false);
    if (!json.is_object()) {
        why = json.is_discarded() ? "not JSON" : "not a JSON object";
        return std::nullopt;
    }
    PageCall call;
    // A missing "k" or one that is not a string reads as empty, which matches no row; the two
    // cases are told apart only for the reason.
    call.m_kind = JsonFields::Text(json, "k");
    const KindRow* row = nullptr;
    for (const KindRow& r : kKinds)
        if (call.m_kind == r.kind)
            row = &r;
    if (!row) {
        const Json* k = JsonFields::Field(json, "k");
        why = k && k->is_string() ? "unknown kind" : "no kind";
        return std::nullopt;
    }
    // Fields the row does not name are not checked here and stay reachable through Whole only.
    for (const Field& field : row->fields) {
        const Json* v = JsonFields::Field(json, field.name);
        if (!v) {
            if (field.required) {
                why = std::string(row->kind) + " without " + field.name;
                return std::nullopt;
            }
            continue;
        }
        // The name points at the table's string literal, so it stays valid when the call is copied
        // or moved.
        Read read { field.name, {}, 0, false, {} };
        bool ok = true;
        switch (field.type) {
        case FieldType::Text:
            ok = v->is_string();
            if (ok)
                read.text = Cut(v->get_ref<const std::string&>());
            break;
        case FieldType::Int:
            ok = JsonFields::IsInt(*v);
            if (ok)
                read.integer = static_cast<int>(v->get<int64_t>());
            break;
        case FieldType::Bool:
            ok = v->is_boolean();
            if (ok)
                read.boolean = v->get<bool>();
            break;
        case FieldType::Values:
            // A ninth value refuses the call rather than being cut off. The loop stops at the
            // first bad value, and the partly filled list goes with the refused call.
            ok = v->is_array() && v->size() <= kMaxValues;
            for (size_t i = 0; ok && i < v->size(); ++i) {
                PageValue value;
                ok = ReadValue((*v)[i], value);
                read.values.push_back(std::move(value));
            }
            break;
        }
        if (!ok) {
            why = std::string(row->kind) + " whose " + field.name + " is not " + TypeName(field.type);
            return std::nullopt;
        }
        call.m_fields.push_back(std::move(read));
    }
    // Moved only after the loop, because v points into json while the fields are read.
    call.m_json = std::move(json);
    return call;
}

const PageCall::Read* PageCall::Find(const char* field) const
{
    for (const Read& read : m_fields)
        if (std::strcmp(read.name, field) == 0)
            return &read;
    return nullptr;
}

bool PageCall::Has(const char* field) const
{
    return Find(field) != nullptr;
}

// The static empty string gives the returned reference something lasting to refer to when the
// field is absent. A field of another type reads as empty as well, because Decode fills just the
// member of the row's type: Text("id") on a query is empty.
const std::string& PageCall::Text(const char* field) const
{
    static const std::string empty;
    const Read* read = Find(field);
    return read ? read->text : empty;
}

int PageCall::Int(const char* field) const
{
    const Read* read = Find(field);
    return read ? read->integer : 0;
}

bool PageCall::Bool(const char* field) const
{
    const Read* read = Find(field);
    return read && read->boolean;
}

const std::vector<PageValue>& PageCall::Values(const char* field) const
{
    static const std::vector<PageValue> empty;
    const Read* read = Find(field);
    return read ? read->values : empty;
}

CefRefPtr<CefProcessMessage> PageCall::ToProcessMessage(int frameId) const
{
    CefRefPtr<CefProcessMessage> message;
    if (m_kind == "invoke") {
        message = CefProcessMessage::Create("QCefClient#InvokeMethodNotify");
        CefRefPtr<CefListValue> list = message->GetArgumentList();
        list->SetInt(0, frameId);
        list->SetString(1, "invokeMethod");
        const std::vector<PageValue>& args = Values("args");
        // The first two slots are taken by the frame and the method name, so two page arguments
        // land at indexes 2 and 3.
        for (size_t i = 0; i < args.size(); ++i)
            AddValue(list, i + 2, args[i]);
    } else if (m_kind == "call") {
        // Unlike invoke, this message carries no frame number, and its arguments start at index 0.
        message = CefProcessMessage::Create("javascript_callfunc");
        CefRefPtr<CefListValue> list = message->GetArgumentList();
        const std::vector<PageValue>& args = Values("args");
        for (size_t i = 0; i < args.size(); ++i)
            AddValue(list, i, args[i]);
    } else if (m_kind == "query") {
        message = CefProcessMessage::Create(RendererScript::kQueryFunction);
        CefRefPtr<CefListValue> list = message->GetArgumentList();
        list->SetInt(0, frameId);
        list->SetInt(1, Int("id"));
        list->SetString(2, Text("request"));
        // An optional field: left out by the page, it goes as false.
        list->SetBool(3, Bool("persistent"));
    } else if (m_kind == "cancel") {
        message = CefProcessMessage::Create(RendererScript::kQueryCancelFunction);
        CefRefPtr<CefListValue> list = message->GetArgumentList();
        list->SetInt(0, frameId);
        list->SetInt(1, Int("id"));
    }
    // Still null here for the kinds without a branch above, so callers must test it.
    return message;
}
